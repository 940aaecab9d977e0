#pragma once

#include "text_style.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

class QFont;
class QPainter;
class QTextLayout;

// Lays out and paints one paragraph in a TextStyle: wraps at word boundaries
// (anywhere inside a word too long for a line; between any two CJK characters),
// stacks lines at the style's line height, stops after maxLines with an
// ellipsis, and can paint the glyph outlines as a stroke (outlined titles).
//
// Usage: set props, layout(width), then read size() for the widget's geometry
// and paint(). Painting uses the last layout.
//
// On the GUI thread finished layouts are kept in a small cache shared by all
// painters, keyed by text, font, width and the options that move lines: a
// widget measures and paints the same text many times over, and shaping is
// the costly part. Fonts added or removed clear it.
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
        int maxLines = 0;      // 0: no limit
        bool ellipsis = true;  // cut text ends with "…"; false: simply cut
        // Wrapped lines share the text evenly: the text breaks in the
        // narrowest width that needs no more lines, so no word, character or
        // closing mark is left alone on a last line (speech bubbles,
        // captions). Lines still stand in the layout width for alignment.
        bool balance = false;
        // The platform's text scale, limited to [minTextScale, maxTextScale]
        // (0 leaves that side open).
        qreal textScale = 1.0;
        qreal minTextScale = 0;
        qreal maxTextScale = 0;
    };

    struct Line
    {
        QString text;        // as shown, ellipsis included
        QRectF rect;         // where the line stands: its advance wide, one line height high
        qreal baseline = 0;  // y of the baseline from the paragraph's top
    };

    TextPainter();
    explicit TextPainter(Props props);
    ~TextPainter();
    TextPainter(const TextPainter &) = delete;
    TextPainter &operator=(const TextPainter &) = delete;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    void layout(qreal maxWidth = std::numeric_limits<qreal>::infinity());

    [[nodiscard]] QSizeF size() const { return m_laid->size; }
    [[nodiscard]] qreal width() const { return m_laid->size.width(); }
    [[nodiscard]] qreal height() const { return m_laid->size.height(); }
    [[nodiscard]] int lineCount() const { return int(m_laid->lines.size()); }
    [[nodiscard]] const QList<Line> &lines() const { return m_laid->lines; }
    // Whether text was cut at maxLines.
    [[nodiscard]] bool didExceedMaxLines() const { return m_laid->exceeded; }
    [[nodiscard]] qreal textScale() const;

    // Paints the laid-out text with its top-left corner at topLeft.
    void paint(QPainter &painter, QPointF topLeft) const;
    // Paints the same glyphs as a stroke of width strokeWidth with round joins.
    void paintOutline(QPainter &painter, QPointF topLeft, const QColor &color, qreal strokeWidth) const;
    // The glyph outlines of the laid-out text.
    [[nodiscard]] QPainterPath glyphPath(QPointF topLeft) const;

    [[nodiscard]] static qreal clampTextScale(qreal scale, qreal minScale, qreal maxScale);
    // The narrowest width, at most maxWidth, in which text in font wraps to
    // as few lines as in maxWidth: the width that balances its lines. For
    // painters that lay out text themselves (captions with highlights).
    [[nodiscard]] static qreal balancedWidth(const QString &text, const QFont &font, qreal maxWidth);

    // Layouts made and layouts found in the cache, for tests and benchmarks.
    [[nodiscard]] static int layoutsMade();
    [[nodiscard]] static int layoutsReused();

private:
    struct Piece
    {
        QTextLayout *layout;  // owned by the Laid it is in
        int index;
    };
    // One finished layout; never changed once made, so painters share it.
    struct Laid
    {
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        std::vector<Piece> pieces;
        QList<Line> lines;
        QSizeF size;
        bool exceeded = false;
    };

    struct LayoutKey;
    struct LayoutCache;
    class LayoutCacheHolder;
    friend size_t qHash(const LayoutKey &key, size_t seed);
    [[nodiscard]] static LayoutCache *layoutCache();
    [[nodiscard]] static std::shared_ptr<const Laid> lay(const Props &props, const QFont &font, qreal width);
    [[nodiscard]] static const std::shared_ptr<const Laid> &nothingLaid();

    Props m_props;
    std::shared_ptr<const Laid> m_laid = nothingLaid();
};
