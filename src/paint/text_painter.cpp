#include "text_painter.h"

#include <QCache>
#include <QCoreApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kUnbounded = 1e6;
const QString kEllipsis = QStringLiteral("\u2026");

std::unique_ptr<QTextLayout> makeLayout(const QString &text, const QFont &font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

// Advance of text on one line, measured exactly as it will be drawn.
qreal singleLineWidth(const QString &text, const QFont &font)
{
    auto layout = makeLayout(text, font);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(kUnbounded);
    layout->endLayout();
    return line.naturalTextWidth();
}

// The longest start of text that, followed by an ellipsis, fits width. Cuts fall
// on grapheme boundaries so no surrogate pair or combining mark is split.
QString elide(const QString &text, const QFont &font, qreal width)
{
    QString whole = text;
    while (!whole.isEmpty() && whole.back().isSpace())
        whole.chop(1);
    if (singleLineWidth(whole + kEllipsis, font) <= width)
        return whole + kEllipsis;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    QList<int> cuts;
    for (int pos = 0; pos >= 0; pos = int(finder.toNextBoundary()))
        cuts.append(pos);
    int lo = 0, hi = int(cuts.size()) - 1;  // cuts[lo] always fits (the empty start)
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (singleLineWidth(whole.left(cuts.at(mid)) + kEllipsis, font) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString head = whole.left(cuts.at(lo));
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + kEllipsis;
}

// How many lines text takes in width.
int wrappedLineCount(const QString &text, const QFont &font, qreal width)
{
    auto layout = makeLayout(text, font);
    layout->beginLayout();
    int count = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    layout->endLayout();
    return count;
}

}  // namespace

// What a layout depends on besides the painter's colour: the font carries the
// families, size, weight, spacing and text scale.
struct TextPainter::LayoutKey
{
    QString text;
    QFont font;
    qreal width;
    qreal lineHeight;
    int alignment;
    int maxLines;
    bool ellipsis;
    bool balance;
    bool operator==(const LayoutKey &) const = default;
};

size_t qHash(const TextPainter::LayoutKey &k, size_t seed)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.lineHeight, k.alignment, k.maxLines, k.ellipsis, k.balance);
}

struct TextPainter::LayoutCache
{
    // Entries are short paragraphs; a page shows a few dozen.
    QCache<LayoutKey, std::shared_ptr<const Laid>> layouts{256};
    int made = 0;
    int reused = 0;
};

// Keeps the GUI thread's cache as a child of the application, so the layouts
// (and their fonts) go before the application's font engines do.
class TextPainter::LayoutCacheHolder final : public QObject
{
public:
    using QObject::QObject;
    LayoutCache cache;
};

// The GUI thread's cache; none on other threads (a QTextLayout stays on the
// thread that made it) or without an application.
TextPainter::LayoutCache *TextPainter::layoutCache()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    static QPointer<LayoutCacheHolder> holder;
    if (!holder) {
        holder = new LayoutCacheHolder(app);
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, holder,
                         [cache = &holder->cache] { cache->layouts.clear(); });
    }
    return &holder->cache;
}

TextPainter::TextPainter() = default;

TextPainter::TextPainter(Props props)
    : m_props(std::move(props))
{}

TextPainter::~TextPainter() = default;

void TextPainter::setProps(Props props)
{
    m_props = std::move(props);
    m_laid = nothingLaid();
}

qreal TextPainter::clampTextScale(qreal scale, qreal minScale, qreal maxScale)
{
    if (maxScale > 0)
        scale = std::min(scale, maxScale);
    if (minScale > 0)
        scale = std::max(scale, minScale);
    return scale;
}

qreal TextPainter::balancedWidth(const QString &text, const QFont &font, qreal maxWidth)
{
    if (!std::isfinite(maxWidth) || maxWidth >= kUnbounded || maxWidth <= 0)
        return maxWidth;
    QString plain = text;
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const int lines = wrappedLineCount(plain, font, maxWidth);
    if (lines < 2)
        return maxWidth;
    // Each line holds at least its share of the text; search whole pixels
    // between that share and the full width for the narrowest that still
    // needs no further line.
    qreal lo = std::max<qreal>(0, std::floor(singleLineWidth(plain, font) / lines) - 1);
    qreal hi = maxWidth;
    while (hi - lo > 1) {
        const qreal mid = std::floor((lo + hi) / 2);
        if (wrappedLineCount(plain, font, mid) <= lines)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

qreal TextPainter::textScale() const
{
    return clampTextScale(m_props.textScale, m_props.minTextScale, m_props.maxTextScale);
}

void TextPainter::layout(qreal maxWidth)
{
    const QFont font = m_props.style.font(textScale());
    const bool bounded = std::isfinite(maxWidth) && maxWidth < kUnbounded;
    const qreal width = bounded ? std::max<qreal>(0, maxWidth) : kUnbounded;

    LayoutCache *cache = layoutCache();
    if (!cache) {
        m_laid = lay(m_props, font, width);
        return;
    }
    const LayoutKey key{m_props.text,
                        font,
                        width,
                        m_props.style.lineHeight(textScale()),
                        int(m_props.alignment),
                        m_props.maxLines,
                        m_props.ellipsis,
                        m_props.balance};
    if (const auto *found = cache->layouts.object(key)) {
        ++cache->reused;
        m_laid = *found;
        return;
    }
    ++cache->made;
    m_laid = lay(m_props, font, width);
    cache->layouts.insert(key, new std::shared_ptr<const Laid>(m_laid));
}

int TextPainter::layoutsMade()
{
    const LayoutCache *cache = layoutCache();
    return cache ? cache->made : 0;
}

int TextPainter::layoutsReused()
{
    const LayoutCache *cache = layoutCache();
    return cache ? cache->reused : 0;
}

const std::shared_ptr<const TextPainter::Laid> &TextPainter::nothingLaid()
{
    static const std::shared_ptr<const Laid> empty = std::make_shared<const Laid>();
    return empty;
}

std::shared_ptr<const TextPainter::Laid> TextPainter::lay(const Props &props, const QFont &font, qreal width)
{
    auto laid = std::make_shared<Laid>();
    auto &pieces = laid->pieces;
    const bool bounded = width < kUnbounded;
    QString text = props.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Balanced text breaks in a narrower width; a text cut at maxLines keeps
    // the full width so that as much of it shows as fits.
    qreal breakWidth = width;
    if (props.balance && bounded && (props.maxLines <= 0 || wrappedLineCount(text, font, width) <= props.maxLines))
        breakWidth = balancedWidth(text, font, width);

    // First pass: where the lines break.
    auto main = makeLayout(text, font);
    main->beginLayout();
    int cutAt = -1;
    for (;;) {
        QTextLine line = main->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(breakWidth);
        if (props.maxLines > 0 && line.lineNumber() >= props.maxLines) {
            laid->exceeded = true;
            break;
        }
        pieces.push_back({main.get(), line.lineNumber()});
        cutAt = line.textStart();
    }
    main->endLayout();

    QTextLayout *mainRaw = main.get();
    laid->layouts.push_back(std::move(main));

    // The last line shown takes the rest of the text, cut with an ellipsis.
    if (laid->exceeded && !pieces.empty()) {
        QString rest = text.mid(cutAt);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString shown = props.ellipsis ? elide(rest, font, width)
                                             : text.mid(cutAt, mainRaw->lineAt(pieces.back().index).textLength());
        auto tail = makeLayout(shown, font);
        tail->beginLayout();
        QTextLine line = tail->createLine();
        line.setLineWidth(kUnbounded);
        tail->endLayout();
        pieces.back() = {tail.get(), 0};
        laid->layouts.push_back(std::move(tail));
    }

    // Second pass: stack the lines. With a line height the extra room is shared
    // above and below the glyphs in proportion to the font's ascent and descent.
    const qreal fixedHeight = props.style.lineHeight(
        clampTextScale(props.textScale, props.minTextScale, props.maxTextScale));
    qreal widest = 0;
    for (const Piece &p : pieces)
        widest = std::max(widest, p.layout->lineAt(p.index).naturalTextWidth());
    const qreal alignWidth = bounded ? width : widest;
    qreal y = 0;
    for (const Piece &p : pieces) {
        QTextLine line = p.layout->lineAt(p.index);
        const qreal ascent = line.ascent();
        const qreal descent = line.descent();
        const qreal boxHeight = fixedHeight > 0 ? fixedHeight : ascent + descent;
        const qreal baseline = (ascent + descent) > 0 ? ascent * boxHeight / (ascent + descent) : 0;
        const qreal advance = line.naturalTextWidth();
        qreal x = 0;
        if (props.alignment & Qt::AlignRight)
            x = alignWidth - advance;
        else if (props.alignment & Qt::AlignHCenter)
            x = (alignWidth - advance) / 2.0;
        // QTextLine places its top at the position and the baseline ascent below.
        line.setPosition(QPointF(x, y + baseline - ascent));
        Line out;
        out.text = p.layout->text().mid(line.textStart(), line.textLength());
        out.text.replace(QChar::LineSeparator, QString());
        out.rect = QRectF(x, y, advance, boxHeight);
        out.baseline = y + baseline;
        laid->lines.append(out);
        y += boxHeight;
    }
    laid->size = QSizeF(widest, y);
    return laid;
}

void TextPainter::paint(QPainter &painter, QPointF topLeft) const
{
    painter.save();
    painter.setPen(m_props.style.color);
    for (const Piece &p : m_laid->pieces) {
        const auto runs = p.layout->lineAt(p.index).glyphRuns();
        for (const QGlyphRun &run : runs)
            painter.drawGlyphRun(topLeft, run);
    }
    painter.restore();
}

QPainterPath TextPainter::glyphPath(QPointF topLeft) const
{
    QPainterPath path;
    for (const Piece &p : m_laid->pieces) {
        const auto runs = p.layout->lineAt(p.index).glyphRuns();
        for (const QGlyphRun &run : runs) {
            const QRawFont font = run.rawFont();
            const auto glyphs = run.glyphIndexes();
            const auto positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                QPainterPath glyph = font.pathForGlyph(glyphs.at(i));
                glyph.translate(topLeft + positions.at(i));
                path.addPath(glyph);
            }
        }
    }
    return path;
}

void TextPainter::paintOutline(QPainter &painter, QPointF topLeft, const QColor &color, qreal strokeWidth) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(glyphPath(topLeft), pen);
    painter.restore();
}
