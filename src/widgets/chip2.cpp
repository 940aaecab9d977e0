/*
 * Shows a short text with an optional icon in a rounded pill that sizes itself to its content.
 * contentSize() is the shared measure: sizeFor() adds the padding to it, and paint() uses it to
 * centre the row. Changed props request a build, which updates the label for assistive
 * technologies and repaints.
 */
#include "widgets/chip2.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

#include <utility>

namespace {

constexpr qreal kChip2PadX = 12;
constexpr qreal kChip2PadY = 6;
constexpr qreal kChip2TextSize = T::Type::body;
constexpr qreal kChip2IconGap = 5;

BoxDecoration chip2Decoration()
{
    return BoxDecoration{.color = T::kNightFace,
                         .borderColor = T::kInk,
                         .borderWidth = 2,
                         .radius = 100,
                         .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 3), 0, 0}}};
}

TextStyle textStyle()
{
    return T::fun(kChip2TextSize, {.color = KidPalette::kChipLabel, .height = 1.1});
}

}  // namespace

Chip2::Chip2(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ledge is drawn outside the bounds, so its reach is taken from the same decoration that
    // paint() uses.
    setOverflow(chip2Decoration().overflowPixels());
    requestBuild();
}

void Chip2::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // Just these three fields affect the measured size; a new label or icon colour needs a build
    // but no new layout, and equal props need neither.
    const bool resized = old.text != m_props.text || old.icon != m_props.icon || old.iconSize != m_props.iconSize;
    if (!resized && old.label == m_props.label && old.iconColor == m_props.iconColor)
        return;
    if (resized)
        updateGeometry();
    requestBuild();
}

qreal Chip2::iconSize(const Props &props)
{
    // Without a size of its own the icon matches the unscaled text size; the text scale is not
    // applied to it.
    return props.iconSize.value_or(kChip2TextSize);
}

QSizeF Chip2::contentSize(const Props &props, qreal textScale)
{
    TextPainter tp({.text = props.text, .style = textStyle(), .maxLines = 1, .textScale = textScale});
    tp.layout();
    QSizeF size = tp.size();
    if (props.icon) {
        const QSizeF icon = KidIcon::boxSize(*props.icon, iconSize(props));
        // The gap counts only when there is text, so a chip with just an icon stays centred.
        size.setWidth(size.width() + icon.width() + (props.text.isEmpty() ? 0 : kChip2IconGap));
        size.setHeight(std::max(size.height(), icon.height()));
    }
    return size;
}

QSize Chip2::sizeFor(const Props &props, qreal textScale)
{
    const QSizeF content = contentSize(props, textScale);
    // Rounded up to whole pixels so that a fractional text width still fits.
    return QSize(qCeil(content.width() + 2 * kChip2PadX), qCeil(content.height() + 2 * kChip2PadY));
}

QSize Chip2::sizeHint() const
{
    return sizeFor(m_props, media().textScale);
}

void Chip2::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.label.value_or(m_props.text)});
    markNeedsPaint();
}

void Chip2::paint(QPainter &painter)
{
    chip2Decoration().paint(painter, QRectF(rect()));
    const QSizeF content = contentSize(m_props, media().textScale);
    // QRect::center() works in whole pixels: for a width of 81 it gives 40, and the added half
    // brings it to the middle at 40.5.
    QPointF at(rect().center().x() + 0.5 - content.width() / 2, rect().center().y() + 0.5 - content.height() / 2);
    if (m_props.icon) {
        const QSizeF icon = KidIcon::boxSize(*m_props.icon, iconSize(m_props));
        KidIcon::paintIcon(painter, *m_props.icon, iconSize(m_props),
                           m_props.iconColor.value_or(KidPalette::kChipLabel),
                           QPointF(at.x(), at.y() + (content.height() - icon.height()) / 2));
        at.rx() += icon.width() + kChip2IconGap;
    }
    TextPainter tp({.text = m_props.text, .style = textStyle(), .maxLines = 1, .textScale = media().textScale});
    tp.layout();
    // Text and icon are centred separately against the taller of the two.
    tp.paint(painter, QPointF(at.x(), at.y() + (content.height() - tp.height()) / 2));
}
