/*
 * Draws an emoji centred on a bordered gradient disc, in a widget fixed to a square. The
 * constructor and setProps() take that square from the props, rounded up to whole pixels. paint()
 * passes the emoji and the widget's rect to the static paintAvatar(), which works from its
 * arguments alone.
 */
#include "widgets/avatar.h"

#include "paint/box_decoration.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

Avatar::Avatar(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    setFixedSize(qCeil(m_props.size), qCeil(m_props.size));
}

void Avatar::setProps(Props props)
{
    m_props = std::move(props);
    setFixedSize(qCeil(m_props.size), qCeil(m_props.size));
    markNeedsPaint();
}

QSize Avatar::sizeHint() const
{
    return {qCeil(m_props.size), qCeil(m_props.size)};
}

void Avatar::paintAvatar(QPainter &painter, const QString &emoji, const QRectF &box)
{
    // The shorter side sets the disc: a 60 × 40 box gets one 40 across, starting 10 in from the
    // left.
    const qreal size = std::min(box.width(), box.height());
    const QRectF disc(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    BoxDecoration{.gradient = Gradient::vertical(T::kAvatarTop, T::kAvatarBottom),
                  .borderColor = T::kInk,
                  .borderWidth = borderWidth(size),
                  .radius = size / 2}
        .paint(painter, disc);
    // Fixed at text scale 1: the emoji is a picture, not text to read.
    QFont font = T::sans(0.55 * size).font(1.0);
    // A size of 48 gives 26.4, rounded to 26; the floor of 1 is there because QFont accepts only
    // pixel sizes above zero.
    font.setPixelSize(std::max(1, qRound(0.55 * size)));
    // Colour emoji fonts first: the text fonts carry outline emoji of their own.
    font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"),
                                 QStringLiteral("Segoe UI Emoji")}
                     + font.families());
    painter.setFont(font);
    painter.setPen(T::kInk);
    painter.drawText(disc, Qt::AlignCenter, emoji);
}

void Avatar::paint(QPainter &painter)
{
    paintAvatar(painter, m_props.emoji, QRectF(rect()));
}
