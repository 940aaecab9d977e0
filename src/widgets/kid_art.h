#pragma once

#include "story/story_phase.h"
#include "theme/story_theme.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;

// The bedtime guide's picture for a mood: "assets/images/mascot-<mood>.png".
[[nodiscard]] QString mascotAsset(Mood mood);
// A scene or card picture by key: "assets/images/<key>.webp".
[[nodiscard]] QString art(const QString &key);

// The small round badge beside a theme partner that shows its mood.
struct PartnerMoodBadge
{
    KI icon;
    QColor fill;
    qreal diameter;

    // A disc in the fill colour with an ink border and a soft shadow, the
    // icon centred in ink; topLeft is the disc's corner.
    void paint(QPainter &painter, QPointF topLeft) const;
};

// None for `wave` and `ask` and for characters narrower than 72; otherwise
// the mood's icon and colour at 0.24 × width, clamped to 24…42.
[[nodiscard]] std::optional<PartnerMoodBadge> partnerMoodBadge(Mood mood, StoryTheme theme, qreal width);
