#pragma once

#include "text_style.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

// Lays out and paints one paragraph in a TextStyle: wraps at word boundaries
// (anywhere inside a word too long for a line; between any two CJK characters),
// stacks lines at the style's line height, stops after maxLines with an
// ellipsis, and can paint the glyph outlines as a stroke (outlined titles).
//
// Usage: set props, layout(width), then read size() for the widget's geometry
// and paint(). Painting uses the last layout.
class TextPainter
{
public:
    struct Props
    {
        QString text;
        TextStyle style;
        // Horizontal placement of each line inside the layout width (left,
        // right, centre); with no finite width, inside the widest line.
        Qt::Alignment alignment = Qt::AlignLeft;
        int maxLines = 0; // 0: no limit
        bool ellipsis = true; // cut text ends with "…"; false: simply cut
        // The platform's text scale, limited to [minTextScale, maxTextScale]
        // (0 leaves that side open).
        qreal textScale = 1.0;
        qreal minTextScale = 0;
        qreal maxTextScale = 0;
    };

    struct Line
    {
        QString text; // as shown, ellipsis included
        QRectF rect;  // where the line stands: its advance wide, one line height high
        qreal baseline = 0; // y of the baseline from the paragraph's top
    };

    TextPainter();
    explicit TextPainter(Props props);
    ~TextPainter();
    TextPainter(const TextPainter &) = delete;
    TextPainter &operator=(const TextPainter &) = delete;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    void layout(qreal maxWidth = std::numeric_limits<qreal>::infinity());

    [[nodiscard]] QSizeF size() const { return m_size; }
    [[nodiscard]] qreal width() const { return m_size.width(); }
    [[nodiscard]] qreal height() const { return m_size.height(); }
    [[nodiscard]] int lineCount() const { return int(m_lines.size()); }
    [[nodiscard]] const QList<Line> &lines() const { return m_lines; }
    // Whether text was cut at maxLines.
    [[nodiscard]] bool didExceedMaxLines() const { return m_exceeded; }
    [[nodiscard]] qreal textScale() const;

    // Paints the laid-out text with its top-left corner at topLeft.
    void paint(QPainter &painter, QPointF topLeft) const;
    // Paints the same glyphs as a stroke of width strokeWidth with round joins.
    void paintOutline(QPainter &painter, QPointF topLeft, const QColor &color, qreal strokeWidth) const;
    // The glyph outlines of the laid-out text.
    [[nodiscard]] QPainterPath glyphPath(QPointF topLeft) const;

    [[nodiscard]] static qreal clampTextScale(qreal scale, qreal minScale, qreal maxScale);

private:
    struct Piece
    {
        QTextLayout *layout; // owned by m_layouts
        int index;
    };
    Props m_props;
    std::vector<Piece> m_pieces;
    QList<Line> m_lines;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    QSizeF m_size;
    bool m_exceeded = false;
};
