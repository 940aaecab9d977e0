/*
 * Builds asset paths for pictures and chooses and paints the mood badge. partnerMoodBadge settles
 * icon, colour and diameter, and the resulting value paints itself from those three fields.
 */
#include "widgets/kid_art.h"

#include "paint/box_decoration.h"
#include "theme/tokens.h"

#include <QPainter>

QString mascotAsset(Mood mood)
{
    return QStringLiteral("assets/images/mascot-") + QLatin1String(moodName(mood)) + QStringLiteral(".png");
}

QString art(const QString &key)
{
    return QStringLiteral("assets/images/") + key + QStringLiteral(".webp");
}

void PartnerMoodBadge::paint(QPainter &painter, QPointF topLeft) const
{
    const QRectF disc(topLeft, QSizeF(diameter, diameter));
    BoxDecoration{.color = fill,
                  .borderColor = T::kInk,
                  .borderWidth = 2,
                  .radius = diameter / 2,
                  .shadows = {BoxShadow{T::withAlpha(T::kShadow, 68), QPointF(0, 3), 4, 0}}}
        .paint(painter, disc);
    const qreal size = 0.46 * diameter;
    const QSizeF box = KidIcon::boxSize(icon, size);
    // paintIcon is given a corner, so half the icon's box is taken off the disc's centre.
    KidIcon::paintIcon(painter, icon, size, T::kInk, disc.center() - QPointF(box.width() / 2, box.height() / 2));
}

std::optional<PartnerMoodBadge> partnerMoodBadge(Mood mood, StoryTheme theme, qreal width)
{
    Q_UNUSED(theme);
    if (mood == Mood::wave || mood == Mood::ask || width < 72)
        return std::nullopt;
    // Width 72 gives 17.28 and is raised to 24, width 150 gives 36, and from 175 on the badge
    // stays at 42.
    const qreal diameter = std::clamp(0.24 * width, 24.0, 42.0);
    switch (mood) {
    case Mood::listen:
        return PartnerMoodBadge{KI::sound, T::kBlush, diameter};
    case Mood::think:
        return PartnerMoodBadge{KI::sparkles, T::kSky, diameter};
    case Mood::surprise:
    case Mood::cheer:
        return PartnerMoodBadge{KI::star, T::kSun, diameter};
    case Mood::retry:
        return PartnerMoodBadge{KI::repeat, T::kLilac, diameter};
    case Mood::rest:
        return PartnerMoodBadge{KI::moon, T::kLilac, diameter};
    // Already returned above; listed so the switch names these moods too, and they fall through to
    // the empty result.
    case Mood::wave:
    case Mood::ask:
        break;
    }
    return std::nullopt;
}
