/*
 * Lays out and paints rows of a label beside a value, both of which may wrap. New props go through
 * build(), which refreshes the spoken text and requests new geometry and a repaint. Nothing
 * measured is stored: rowHeight(), and through it rowRect() and heightForWidth(), lays the text
 * out afresh at the current text scale, and paint() repeats the same sums.
 */
#include "widgets/details.h"

#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kDetailsPadY = 4.5;
// The label's part of the width: at 300 it gets about 136.4 and the value the remaining 163.6.
constexpr qreal kLabelShare = 10.0 / 22.0;

TextPainter::Props detailsLabelProps(const QString &text, qreal scale)
{
    return {.text = text,
            .style = T::sans(T::Type::caption, {.color = T::kText, .height = 1.3, .weight = 600}),
            .textScale = scale};
}

TextPainter::Props valueProps(const QString &text, qreal scale)
{
    return {.text = text,
            .style = T::sans(T::Type::caption, {.color = T::kMuted, .height = 1.3, .weight = 500}),
            .alignment = Qt::AlignRight,
            .textScale = scale};
}

}  // namespace

Details::Details(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("details"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void Details::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void Details::build()
{
    QStringList lines;
    // The whole table is one accessibility node, read as "label：value" with one row per line.
    for (const Row &row : m_props.rows)
        lines << row.label + QStringLiteral("：") + row.value;
    Semantics::set(this, {.role = QAccessible::StaticText, .label = lines.join(QLatin1Char('\n'))});
    updateGeometry();
    markNeedsPaint();
}

// The taller of the two wrapped texts sets the row's height, plus 4.5 above and below: a label of
// 20 beside a value of 40 gives 49. The width passed to layout is kept at 1 or more even when the
// widget has none.
qreal Details::rowHeight(int i, qreal width) const
{
    const Row &row = m_props.rows.at(i);
    const qreal scale = media().textScale;
    TextPainter label(detailsLabelProps(row.label, scale));
    label.layout(std::max<qreal>(1, width * kLabelShare));
    TextPainter value(valueProps(row.value, scale));
    value.layout(std::max<qreal>(1, width * (1 - kLabelShare)));
    return std::max(label.height(), value.height()) + 2 * kDetailsPadY;
}

// Adds up the heights of all rows before i, measuring each again. i must be a valid row, because
// rowHeight() reads it with at().
QRectF Details::rowRect(int i) const
{
    qreal y = 0;
    for (int k = 0; k < i; ++k)
        y += rowHeight(k, width());
    return {0, y, qreal(width()), rowHeight(i, width())};
}

QSize Details::sizeHint() const
{
    // 300 is only a nominal width for the hint; the real height follows from heightForWidth() once
    // a layout has set the width.
    return QSize(300, heightForWidth(300));
}

int Details::heightForWidth(int width) const
{
    qreal h = 0;
    for (int i = 0; i < m_props.rows.size(); ++i)
        h += rowHeight(i, width);
    return qCeil(h);
}

void Details::paint(QPainter &painter)
{
    const qreal scale = media().textScale;
    const qreal labelWidth = std::max<qreal>(1, width() * kLabelShare);
    const qreal valueWidth = std::max<qreal>(1, width() - labelWidth);
    qreal y = 0;
    for (int i = 0; i < m_props.rows.size(); ++i) {
        const Row &row = m_props.rows.at(i);
        TextPainter label(detailsLabelProps(row.label, scale));
        label.layout(labelWidth);
        TextPainter value(valueProps(row.value, scale));
        value.layout(valueWidth);
        // Right-aligned lines are placed inside the value's whole share.
        label.paint(painter, QPointF(0, y + kDetailsPadY));
        value.paint(painter, QPointF(labelWidth, y + kDetailsPadY));
        // This advance must stay equal to rowHeight(), otherwise painted rows drift away from
        // rowRect() and from the height the widget asked for.
        y += std::max(label.height(), value.height()) + 2 * kDetailsPadY;
    }
}
