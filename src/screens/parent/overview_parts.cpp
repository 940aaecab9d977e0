/*
 * Draws the parent overview's figures by hand: tiles, a bar chart, word chips, a usage bar and a
 * child's line. Each widget keeps a Props value; setProps() replaces it and requests a build,
 * build() refreshes what assistive technologies read and the size where it depends on content, and
 * paint() draws from the same Props. Text is measured and drawn through one helper, and geometry
 * helpers such as barRect() and chipRects() are shared. Sizes hold only while measuring and
 * painting use the same text styles and scale.
 */
#include "screens/parent/overview_parts.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/avatar.h"

#include <QPainter>
#include <QtMath>

#include <memory>

namespace {

// Colours of the overview's figures, given once for these parts.
constexpr int kOverviewStatAlpha = 153;   // 60 %
constexpr int kOverviewChipAlpha = 140;   // 55 %
constexpr int kOverviewTrendAlpha = 179;  // 70 %
constexpr qreal kOverviewStatHeight = 74;
constexpr qreal kOverviewStatRadius = 16;
constexpr qreal kOverviewBarRadius = 6;
constexpr qreal kOverviewChipPadX = 10;
constexpr qreal kOverviewChipHeight = 30;
const QString kOverviewThisWeekLabel = QStringLiteral("本周");

// Returns a single-line painter that is already laid out, so its width and height can be read at
// once. The default infinite width serves for measuring the natural size; centring needs a finite
// width, such as a tile's or a column's.
std::unique_ptr<TextPainter> laidOut(const QString &text, const TextStyle &style, qreal scale,
                                     Qt::Alignment alignment = Qt::AlignLeft,
                                     qreal width = std::numeric_limits<qreal>::infinity())
{
    auto painter = std::make_unique<TextPainter>(
        TextPainter::Props{.text = text, .style = style, .alignment = alignment, .maxLines = 1, .textScale = scale});
    painter->layout(width);
    return painter;
}

TextStyle overviewSmall()
{
    return T::sans(T::Type::fine, {.color = T::kMuted, .weight = 600});
}

}  // namespace

// ---------------------------------------------------------------------------
// Stat

const QColor Stat::kBooks = T::kSun;
const QColor Stat::kChars = T::kMint;
const QColor Stat::kWords = T::kSky;

Stat::Stat(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // The 3 at the bottom matches the shadow's offset in paint(), which falls below the tile's
    // box; the two have to change together.
    setOverflow(QMargins(0, 0, 0, 3));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    requestBuild();
}

void Stat::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void Stat::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.value + QLatin1Char(' ') + m_props.unit});
    setFixedHeight(qCeil(kOverviewStatHeight));
    markNeedsPaint();
}

QSize Stat::sizeHint() const
{
    return QSize(80, qCeil(kOverviewStatHeight));
}

void Stat::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const BoxDecoration tile{.color = T::over(m_props.color, kOverviewStatAlpha, AdultPalette::kCard),
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = 2,
                             .radius = kOverviewStatRadius,
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, 3), 0, 0}}};
    tile.paint(painter, box);
    const qreal scale = media().textScale;
    const auto value = laidOut(m_props.value, T::sans(T::Type::heading, {.color = T::kText, .weight = 900}), scale,
                               Qt::AlignHCenter, box.width());
    const auto unit = laidOut(m_props.unit, overviewSmall(), scale, Qt::AlignHCenter, box.width());
    // Centres value and unit as one block. In a 74-high tile the box runs from 1 to 73 with its
    // centre at 37; a value 28 high and a unit 16 high start at 37 - 22 = 15, with the unit at 43.
    const qreal top = box.center().y() - (value->height() + unit->height()) / 2;
    value->paint(painter, QPointF(box.left(), top));
    unit->paint(painter, QPointF(box.left(), top + value->height()));
}

// ---------------------------------------------------------------------------
// WeeklyTrendChart

WeeklyTrendChart::WeeklyTrendChart(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    requestBuild();
}

void WeeklyTrendChart::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Starting from kMinScale keeps barHeight() from dividing by zero when all weeks are empty, and
// keeps a few characters from filling the chart.
int WeeklyTrendChart::scale() const
{
    int top = kMinScale;
    for (const TrendWeek &week : m_props.weeks)
        top = std::max(top, week.chars);
    return top;
}

// With a largest week of 80, a week of 40 gets 40 / 80 * 34 = 17, while a week of 10 would get
// 4.25 and is raised to 5, so even an empty week shows a bar. An index outside the list reads as a
// week with 0 characters.
qreal WeeklyTrendChart::barHeight(int index) const
{
    const int chars = m_props.weeks.value(index).chars;
    return std::clamp(qreal(chars) / scale() * kMaxBar, kMinBar, kMaxBar);
}

// The current week is recognised by its label alone, not by its place in the list, so the label
// has to match the constant exactly.
QColor WeeklyTrendChart::barColor(const TrendWeek &week)
{
    return week.label == kOverviewThisWeekLabel ? T::kViolet
                                                : T::over(T::kLilac, kOverviewTrendAlpha, AdultPalette::kCard);
}

// Measures the same text in the same style as paint() draws, plus a gap of 6. If the two drift
// apart, the bars no longer start where the title ends.
qreal WeeklyTrendChart::titleHeight() const
{
    return laidOut(QStringLiteral("近 4 周表达字数趋势"), T::sans(T::Type::small, {.color = T::kText, .weight = 800}),
                   media().textScale)
               ->height()
           + 6;
}

// Each week gets an equal column with its bar centred in it. At width 240 with four weeks a column
// is 60 and the bar min(34, 30) = 30 wide, so bar 1 starts at 60 + 15 = 75. Counting at least one
// week avoids a division by zero for an empty list.
QRectF WeeklyTrendChart::barRect(int index) const
{
    const int n = std::max<int>(1, int(m_props.weeks.size()));
    const qreal column = width() / qreal(n);
    const qreal label = laidOut(QStringLiteral("本周"), overviewSmall(), media().textScale)->height();
    // All bars stand on this line, which leaves room for the week label and a gap of 2 below. With
    // a label 16 high it lies 56 under the title block, so the tallest bar, at 34, leaves 22 above
    // it for its count.
    const qreal bottom = titleHeight() + kRowHeight - label - 2;
    const qreal barWidth = std::min<qreal>(34, column * 0.5);
    const qreal h = barHeight(index);
    return QRectF(column * index + (column - barWidth) / 2, bottom - h, barWidth, h);
}

void WeeklyTrendChart::build()
{
    QStringList parts;
    for (const TrendWeek &week : m_props.weeks)
        parts << week.label + QLatin1Char(' ') + QString::number(week.chars) + QStringLiteral(" 字");
    Semantics::set(this, {.role = QAccessible::Chart,
                          .label = QStringLiteral("近 4 周表达字数趋势：") + parts.join(QStringLiteral("，"))});
    // The title's part grows with the text scale, but kRowHeight is fixed, so larger labels and
    // counts take their room from within the row.
    setFixedHeight(qCeil(titleHeight() + kRowHeight));
    markNeedsPaint();
}

QSize WeeklyTrendChart::sizeHint() const
{
    return QSize(240, qCeil(titleHeight() + kRowHeight));
}

void WeeklyTrendChart::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scaleFactor = media().textScale;
    laidOut(QStringLiteral("近 4 周表达字数趋势"), T::sans(T::Type::small, {.color = T::kText, .weight = 800}),
            scaleFactor)
        ->paint(painter, QPointF(0, 0));
    const int n = int(m_props.weeks.size());
    // Without weeks only the title is drawn, though the height set in build() stays reserved.
    if (n == 0)
        return;
    const qreal column = width() / qreal(n);
    for (int i = 0; i < n; ++i) {
        const TrendWeek &week = m_props.weeks.at(i);
        const QRectF bar = barRect(i);
        painter.setPen(QPen(AdultPalette::kFrame, 1.5));
        painter.setBrush(barColor(week));
        // The radius is held to half the bar's height: the lowest bar, 5 high, gets 2.5 instead of
        // 6.
        painter.drawRoundedRect(bar, std::min(kOverviewBarRadius, bar.height() / 2),
                                std::min(kOverviewBarRadius, bar.height() / 2));
        // Laid out over the whole column, since a count can be wider than its bar; both share the
        // column's centre.
        const auto count = laidOut(QString::number(week.chars),
                                   T::sans(T::Type::caption, {.color = T::kText, .weight = 800}), scaleFactor,
                                   Qt::AlignHCenter, column);
        count->paint(painter, QPointF(column * i, bar.top() - count->height() - 2));
        laidOut(week.label, overviewSmall(), scaleFactor, Qt::AlignHCenter, column)
            ->paint(painter, QPointF(column * i, bar.bottom() + 2));
    }
}

// ---------------------------------------------------------------------------
// WordChips

WordChips::WordChips(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // Chips wrap, so the height follows from the width. The policy states this in step with
    // hasHeightForWidth().
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void WordChips::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QStringList WordChips::shown() const
{
    return m_props.words.mid(0, kShown);
}

// Looks the word up by its first place in the full list, so repeats share a colour: "a", "b", "a"
// take places 0, 1, 0. The sixth distinct word wraps round to the first colour. An index past the
// end yields an empty word, and a failed search (-1) is raised to 0.
QColor WordChips::chipColor(int index) const
{
    static const QColor palette[] = {T::kSun, T::kMint, T::kSky, T::kBlush, T::kLilac};
    const int first = int(m_props.words.indexOf(m_props.words.value(index)));
    return palette[std::max(0, first) % 5];
}

// Places chips left to right and wraps when the next one would pass the width. At width 100, chips
// of 40, 50 and 30 land at x = 0, x = 45 and, because 100 + 30 is too far, at x = 0 one row down,
// y = 35.
QList<QRectF> WordChips::chipRects(qreal width) const
{
    QList<QRectF> out;
    qreal x = 0;
    qreal y = 0;
    for (const QString &word : shown()) {
        const qreal w =
            laidOut(word, T::sans(T::Type::caption, {.color = T::kText, .weight = 700}), media().textScale)->width()
            + 2 * kOverviewChipPadX;
        // The test for x > 0 keeps a word wider than the row from leaving an empty row above it;
        // such a chip is cut to the width below.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kOverviewChipHeight + kGap;
        }
        out << QRectF(x, y, std::min(w, width), kOverviewChipHeight);
        x += w + kGap;
    }
    return out;
}

void WordChips::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText,
                          .label = QStringLiteral("新词：") + shown().join(QStringLiteral("、"))});
    // New words can change the number of rows, so the layout has to ask for the height again.
    updateGeometry();
    markNeedsPaint();
}

QSize WordChips::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

int WordChips::heightForWidth(int width) const
{
    const QList<QRectF> rects = chipRects(width);
    // The last chip is always in the lowest row, so its bottom is the total height. paint() calls
    // chipRects() with the actual width and so gets the same rows.
    return rects.isEmpty() ? 0 : qCeil(rects.last().bottom());
}

void WordChips::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = chipRects(width());
    const QStringList words = shown();
    for (int i = 0; i < rects.size(); ++i) {
        // Half the pen's width on each side, so the 1-wide outline stays inside the chip's
        // rectangle.
        const QRectF chip = rects.at(i).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(AdultPalette::kFrame, 1));
        painter.setBrush(T::over(chipColor(i), kOverviewChipAlpha, AdultPalette::kCard));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        const auto text = laidOut(words.at(i), T::sans(T::Type::caption, {.color = T::kText, .weight = 700}),
                                  media().textScale, Qt::AlignHCenter, chip.width());
        text->paint(painter, QPointF(chip.left(), chip.center().y() - text->height() / 2));
    }
}

// ---------------------------------------------------------------------------
// UsageBar

UsageBar::UsageBar(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set once here, as the height depends neither on the props nor on the text scale.
    setFixedHeight(qCeil(kHeight));
    requestBuild();
}

void UsageBar::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void UsageBar::build()
{
    Semantics::set(this, {.role = QAccessible::ProgressBar, .label = m_props.label});
    markNeedsPaint();
}

QSize UsageBar::sizeHint() const
{
    return QSize(200, qCeil(kHeight));
}

void UsageBar::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 is half of the 2-wide pen and keeps the outline from being cut off at the
    // widget's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(QPen(AdultPalette::kFrame, 2));
    painter.setBrush(AdultPalette::kDivider);
    painter.drawRoundedRect(track, radius, radius);
    // Use beyond the cap shows as a full bar. At zero the track stays empty; without the early
    // return, the minimum width below would still draw a dot.
    const double fraction = std::clamp(m_props.fraction, 0.0, 1.0);
    if (fraction <= 0)
        return;
    QRectF fill = track.adjusted(1, 1, -1, -1);
    // Never narrower than it is high, so the rounded ends stay whole. In a widget 202 wide the
    // fill area is 198 by 12: a fraction of 0.5 gives 99, while 0.01 gives 1.98 and is raised to
    // 12.
    fill.setWidth(std::max(fill.height(), fill.width() * fraction));
    painter.setPen(Qt::NoPen);
    // The gradient spans the whole track, not just the fill, so a given place keeps its colour and
    // a longer bar reveals more of the range.
    painter.setBrush(Gradient::linear({T::kMint, T::kSun, T::kAccent}, {}, {-1, 0}, {1, 0})
                         .brush(QRectF(track.topLeft(), QSizeF(track.width(), track.height()))));
    painter.drawRoundedRect(fill, fill.height() / 2, fill.height() / 2);
}

// ---------------------------------------------------------------------------
// ChildLine

ChildLine::ChildLine(Props props, QWidget *parent)
    : TapArea(parent)
    , m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    requestBuild();
}

void ChildLine::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void ChildLine::build()
{
    setAction(m_props.onTap, m_props.label);
    // The height follows from the text scale and the props, so it is set again on each build.
    setFixedHeight(sizeHint().height());
    markNeedsPaint();
}

QSize ChildLine::sizeHint() const
{
    const qreal scale = media().textScale;
    const qreal text =
        laidOut(m_props.title, T::sans(T::Type::lead, {.color = T::kText, .weight = 800}), scale)->height()
        + laidOut(m_props.subtitle, T::sans(T::Type::caption, {.color = T::kMuted, .weight = 500}), scale)->height();
    // The tallest need wins: with the default sizes that is 54 against 44 + 6 = 50, until the two
    // text lines plus 8 exceed it. Their styles have to match those in paint().
    return QSize(240, qCeil(std::max({m_props.minHeight, m_props.avatarSize + 6, text + 8})));
}

void ChildLine::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintPressAndFocus(painter, box, 14);
    const qreal a = m_props.avatarSize;
    Avatar::paintAvatar(painter, m_props.emoji, QRectF(4, (box.height() - a) / 2, a, a));
    qreal right = box.width() - 6;
    if (m_props.trailing) {
        const QSizeF icon = KidIcon::boxSize(*m_props.trailing, 16);
        right -= icon.width();
        KidIcon::paintIcon(painter, *m_props.trailing, 16, AdultPalette::kFrame,
                           QPointF(right, (box.height() - icon.height()) / 2));
        right -= 8;
    }
    const qreal left = 4 + a + 12;
    const qreal scale = media().textScale;
    const auto title = laidOut(m_props.title, T::sans(T::Type::lead, {.color = T::kText, .weight = 800}), scale,
                               Qt::AlignLeft, right - left);
    const auto subtitle = laidOut(m_props.subtitle, T::sans(T::Type::caption, {.color = T::kMuted, .weight = 500}),
                                  scale, Qt::AlignLeft, right - left);
    const qreal top = (box.height() - title->height() - subtitle->height()) / 2;
    title->paint(painter, QPointF(left, top));
    subtitle->paint(painter, QPointF(left, top + title->height()));
}
