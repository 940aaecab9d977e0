#include "widgets/avatar_options.h"

#include "theme/tokens.h"
#include "paint/box_decoration.h"
#include "theme/adult_palette.h"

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

void AvatarOptions::build()
{
    QList<QSizeF> sizes;
    QStringList labels;
    QList<bool> chosen;
    const qreal side = kAvatarSize + 2 * kPadding;
    for (const QString &emoji : presets()) {
        sizes << QSizeF(side, side);
        labels << QStringLiteral("预设头像");
        chosen << (emoji == m_props.value);
    }
    setChoices(sizes, labels, chosen, [this](int i) {
        if (m_props.onChanged) {
            auto onChanged = m_props.onChanged;
            onChanged(presets().at(i));
        }
    });
}

void AvatarOptions::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    const QString emoji = presets().at(i);
    if (emoji == m_props.value) {
        const BoxDecoration ring{.color = AdultPalette::kHighlight,
                                 .borderColor = AdultPalette::kFrame,
                                 .borderWidth = kRing,
                                 .radius = rect.width() / 2};
        ring.paint(painter, rect);
    }
    paintAvatar(painter, emoji, rect.adjusted(kPadding, kPadding, -kPadding, -kPadding));
}
