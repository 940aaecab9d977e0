/*
 * Offers emoji avatars as choices and marks the chosen one with a highlighted ring. build() turns
 * the list from shown() into sizes, labels and chosen flags for the base class, and paintChoice()
 * finds its emoji by index in the same list, so both depend on its order. A choice is only
 * reported through onChanged; the ring moves when setProps() brings the new value.
 */
#include "widgets/avatar_options.h"

#include "paint/box_decoration.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"

#include <QFont>
#include <QPainter>

namespace {

constexpr qreal kRing = 2;

// Stands in for the child side's emoji avatar until it is part of the build:
// a warm disc with an ink ring and the emoji at 0.55 of its size.
void paintAvatar(QPainter &painter, const QString &emoji, const QRectF &box)
{
    const qreal size = box.width();
    const BoxDecoration disc{.gradient = Gradient::vertical(T::kAvatarTop, T::kAvatarBottom),
                             .borderColor = T::kInk,
                             .borderWidth = size >= 40 ? 2.5 : 2.0,
                             .radius = size / 2};
    disc.paint(painter, box);
    QFont font(T::fontFallback());
    font.setPixelSize(qRound(0.55 * size));
    painter.save();
    painter.setFont(font);
    painter.setPen(T::kInk);
    painter.drawText(box, Qt::AlignCenter, emoji);
    painter.restore();
}

}  // namespace

AvatarOptions::AvatarOptions(Props props, QWidget *parent)
    : ChoiceChips(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("avatarOptions"));
    requestBuild();
}

void AvatarOptions::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QStringList AvatarOptions::presets()
{
    return {QStringLiteral("🐻"), QStringLiteral("🦊"), QStringLiteral("🐰"), QStringLiteral("🐱")};
}

QStringList AvatarOptions::shown() const
{
    // An avatar chosen elsewhere (another device, an older version) stands
    // first, as the current choice, so that the child's avatar always shows.
    QStringList out = presets();
    // A value outside the presets gives five choices with that value at index 0; a preset or an
    // empty value leaves the four presets.
    if (!m_props.value.isEmpty() && !out.contains(m_props.value))
        out.prepend(m_props.value);
    return out;
}

void AvatarOptions::build()
{
    QList<QSizeF> sizes;
    QStringList labels;
    QList<bool> chosen;
    // The padding counted here on both sides is what paintChoice() takes off again before drawing
    // the avatar.
    const qreal side = kAvatarSize + 2 * kPadding;
    const QStringList emojis = shown();
    const QStringList preset = presets();
    for (const QString &emoji : emojis) {
        sizes << QSizeF(side, side);
        labels << (preset.contains(emoji) ? QStringLiteral("预设头像") : QStringLiteral("当前头像"));
        chosen << (emoji == m_props.value);
    }
    // The list is captured by value, so an index still means the emoji its choice was built with,
    // even if the props have changed since.
    setChoices(sizes, labels, chosen, [this, emojis](int i) {
        if (m_props.onChanged && i >= 0 && i < emojis.size()) {
            // Called through a copy, because the callback may call setProps(), which replaces the
            // stored function while it runs.
            auto onChanged = m_props.onChanged;
            onChanged(emojis.at(i));
        }
    });
}

void AvatarOptions::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    const QStringList emojis = shown();
    // The list is worked out afresh from the current props, so an index from a longer earlier list
    // can lie past its end.
    if (i < 0 || i >= emojis.size())
        return;
    const QString emoji = emojis.at(i);
    if (emoji == m_props.value) {
        // Painted over the full rect before the avatar, which covers all but the padding around
        // it.
        const BoxDecoration ring{.color = AdultPalette::kHighlight,
                                 .borderColor = AdultPalette::kFrame,
                                 .borderWidth = kRing,
                                 .radius = rect.width() / 2};
        ring.paint(painter, rect);
    }
    paintAvatar(painter, emoji, rect.adjusted(kPadding, kPadding, -kPadding, -kPadding));
}
