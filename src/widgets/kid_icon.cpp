/*
 * Paints one icon either as the letters "Aa" or through IconPainter, in a box worked out from the
 * nominal size. The widget and the static paintIcon() share boxSize(), so an icon drawn inside
 * another widget matches a standalone one. setProps() compares old and new values and asks for a
 * repaint only when the result would differ.
 */
#include "widgets/kid_icon.h"

#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/icon_painter.h"

#include <QPainter>
#include <QtMath>

namespace {

// The painted square is a little larger than the nominal size so round caps
// of strokes near the grid's edge stay inside it.
constexpr qreal kBoxFactor = 1.15;
// "Aa" is wider than tall.
constexpr qreal kTextBoxWidthFactor = 1.25 * kBoxFactor;
// At size 24 the letters are set at 25.2 in a box 34.5 wide and 27.6 tall.
constexpr qreal kTextSizeFactor = 1.05;

// Indexed by the enum value, so the order must follow KI exactly; a name out of place would shift
// the text of the icons around it.
const char *const kNames[kKiCount] = {
    "device", "speaker", "arrow", "back",  "chevron",  "tick",        "brush",  "repeat",   "book",
    "star",   "moon",    "play",  "pause", "heart",    "heartFilled", "photo",  "sound",    "time",
    "text",   "flag",    "close", "plus",  "menu",     "wifi",        "person", "mic",      "lock",
    "stop",   "leaf",    "boat",  "paw",   "umbrella", "wand",        "crown",  "sparkles",
};

}  // namespace

QString kiText(KI icon)
{
    return QStringLiteral("KI.") + QLatin1String(kNames[int(icon)]);
}

KidIcon::KidIcon(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    // The widget size is rounded up so the fractional box fits: size 24 gives a side of 27.6 and a
    // widget of 28.
    const QSizeF box = boxSize(m_props.icon, m_props.size);
    setFixedSize(qCeil(box.width()), qCeil(box.height()));
    requestBuild();
}

QSizeF KidIcon::boxSize(KI icon, qreal size)
{
    const qreal side = kBoxFactor * size;
    return icon == KI::text ? QSizeF(kTextBoxWidthFactor * size, side) : QSizeF(side, side);
}

QSize KidIcon::sizeHint() const
{
    const QSizeF box = boxSize(m_props.icon, m_props.size);
    return {qCeil(box.width()), qCeil(box.height())};
}

void KidIcon::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // Icons other than text share one square, so swapping two of them keeps the size; only a
    // change to or from text alters the shape.
    const bool resized = old.size != m_props.size || (old.icon == KI::text) != (m_props.icon == KI::text);
    if (resized) {
        const QSizeF box = boxSize(m_props.icon, m_props.size);
        setFixedSize(qCeil(box.width()), qCeil(box.height()));
    }
    // An equal rebuild keeps the previous painting.
    if (resized || IconPainter(m_props.icon, m_props.color).shouldRepaint(IconPainter(old.icon, old.color))) {
        ++m_repaintRequests;
        markNeedsPaint();
    }
    requestBuild();
}

void KidIcon::build() {}

void KidIcon::paintIcon(QPainter &painter, KI icon, qreal size, const QColor &color, QPointF topLeft)
{
    const QSizeF box = boxSize(icon, size);
    if (icon == KI::text) {
        // Fixed at text scale 1: the letters stand for a picture, not for reading.
        TextPainter letters({.text = QStringLiteral("Aa"),
                             .style = T::fun(kTextSizeFactor * size, {.color = color, .height = 1.0}),
                             .alignment = Qt::AlignHCenter,
                             .maxLines = 1,
                             .textScale = 1.0});
        letters.layout(box.width());
        letters.paint(painter, topLeft + QPointF(0, (box.height() - letters.height()) / 2));
        return;
    }
    painter.save();
    painter.translate(topLeft);
    // The width alone is enough here because the box is square for these icons.
    IconPainter(icon, color).paint(painter, box.width());
    painter.restore();
}

void KidIcon::paint(QPainter &painter)
{
    const QSizeF box = boxSize(m_props.icon, m_props.size);
    // Splits what the rounding up added: a 27.6 box in a 28 widget starts at 0.2.
    const QPointF topLeft((width() - box.width()) / 2, (height() - box.height()) / 2);
    paintIcon(painter, m_props.icon, m_props.size, m_props.color, topLeft);
}
