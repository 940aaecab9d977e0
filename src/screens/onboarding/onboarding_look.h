#pragma once

#include "theme/kid_palette.h"
#include "theme/tokens.h"

#include <QColor>

// Colours and sizes of the first-run screens (sign-in, the guide intro) that
// the kit does not already carry.
struct OnboardingLook
{
    // The brand's twinkling stars.
    inline static const QColor kStar = T::kGold;
    // The warm disc behind the guide: this colour at 40 % in the middle.
    inline static const QColor kGlow = KidPalette::kWelcomeGlow;
    static constexpr int kGlowCentreAlpha = 102;
    // The sign-in card's lock badge.
    inline static const QColor kLockBadge = T::kBlush;
    static constexpr qreal kLockBadgeBorder = 2.5;
    static constexpr qreal kLockBadgeLedge = 3;
    // The slogan's soft shadow.
    inline static const QColor kSloganShadow = T::withAlpha(T::kShadow, 0x99);
    // Text on the light sign-in card.
    inline static const QColor kCardText = T::kInk;
    inline static const QColor kCardMuted = T::kMuted;
    // Why the device was signed out, on the sign-in card.
    inline static const QColor kNotice = T::kErrorOnLight;
    // The level meter's panel in the guide intro.
    inline static const QColor kMeterPanel = KidPalette::kMeterPanel;
    static constexpr qreal kMeterPanelRadius = 24;
};
