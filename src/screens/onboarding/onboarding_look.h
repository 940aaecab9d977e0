#pragma once

#include "theme/tokens.h"

#include <QColor>

// Colours and sizes of the first-run screens (sign-in, the guide intro) that
// the kit does not already carry.
struct OnboardingLook
{
    // The brand's twinkling stars.
    inline static const QColor kStar{0xFF, 0xBF, 0x61};
    // The warm disc behind the guide: this colour at 40 % in the middle.
    inline static const QColor kGlow{0xFF, 0xC8, 0x5A};
    static constexpr int kGlowCentreAlpha = 102;
    // The sign-in card's lock badge.
    inline static const QColor kLockBadge{0xFF, 0xB3, 0xC9};
    static constexpr qreal kLockBadgeBorder = 2.5;
    static constexpr qreal kLockBadgeLedge = 3;
    // The slogan's soft shadow.
    inline static const QColor kSloganShadow{0x10, 0x07, 0x16, 0x99};
    // Text on the light sign-in card.
    inline static const QColor kCardText = T::kInk;
    inline static const QColor kCardMuted{0x65, 0x59, 0x70};
    // The level meter's panel in the guide intro.
    inline static const QColor kMeterPanel{0xFF, 0xF4, 0xDF};
    static constexpr qreal kMeterPanelRadius = 24;
};
