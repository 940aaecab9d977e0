/*
 * Draws a row of bars whose heights and one shared width are animated values. New props go through
 * requestBuild() to build() and retarget(), which gives the tweens their new end values; a resize
 * retargets the width alone. The tweens ask for a repaint through their callback, and paint()
 * reads their present values through barRect().
 */
#include "widgets/wave_bars.h"

#include "paint/box_decoration.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tweened.h"

#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>
#include <array>

namespace {

constexpr int kStepMs = 120;
constexpr qreal kMaxBarWidth = 11;
constexpr qreal kWidthShare = 0.64;
constexpr qreal kWaveBarsBorder = 1.5;
constexpr qreal kWaveBarsRadius = 12;
// A silent bar keeps a stub; a loud one nearly fills the row.
constexpr qreal kFloor = 0.08;
// Added to kFloor, a full level reaches 0.96 of the row height.
constexpr qreal kRange = 0.88;

// The still picture under reduce motion, in percent of the row height.
constexpr std::array<int, WaveBars::kBars> kSilhouette{18, 25, 15, 39, 56, 33, 67, 88, 52, 72, 100, 59, 77,
                                                       45, 65, 31, 49, 28, 36, 18, 26, 13, 19, 12,  9};

}  // namespace

WaveBars::WaveBars(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.hidden = true});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qCeil(m_props.height));

    const auto repaint = [this] { markNeedsPaint(); };
    // The tweens are made before the first build is requested, as retarget() and barRect() use
    // them unchecked.
    for (int i = 0; i < kBars; ++i)
        m_heights.push_back(
            std::make_unique<Tweened<qreal>>(this, barHeight(i, reduceMotion()), kStepMs, Curve::linear(), repaint));
    m_width = std::make_unique<Tweened<qreal>>(this, barWidth(width()), kStepMs, Curve::linear(), repaint);
    requestBuild();
}

// Defined here because the header only forward-declares Tweened, and unique_ptr needs the complete
// type to delete it.
WaveBars::~WaveBars() = default;

void WaveBars::setProps(Props props)
{
    m_props = std::move(props);
    setFixedHeight(qCeil(m_props.height));
    requestBuild();
}

qreal WaveBars::barHeight(int i, bool reduceMotion) const
{
    if (i < 0 || i >= kBars)
        return 0;
    if (reduceMotion)
        return m_props.height * kSilhouette[size_t(i)] / 100.0;
    // A missing level counts as silence. Level 0.5 in a row 48 high gives 48 * (0.5 * 0.88 + 0.08)
    // = 24.96.
    const qreal level = i < m_props.levels.size() ? std::clamp(m_props.levels.at(i), 0.0, 1.0) : 0.0;
    return m_props.height * (level * kRange + kFloor);
}

qreal WaveBars::barWidth(qreal rowWidth)
{
    // A row 300 wide gives 0.64 * 300 / 25 = 7.68; one 500 wide would give 12.8 and is held at 11.
    return std::min(kWidthShare * rowWidth / kBars, kMaxBarWidth);
}

QRectF WaveBars::barRect(int i) const
{
    const qreal w = m_width->value();
    const qreal h = m_heights[size_t(i)]->value();
    // Free space spread evenly: the first bar touches the left edge, the last the right.
    const qreal step = (width() - w) / (kBars - 1);
    // With width 300 and w 7.68 the step is 292.32 / 24 = 12.18, so bar 24 starts at 292.32 and
    // ends at 300.
    return {i * step, (m_props.height - h) / 2, w, h};
}

void WaveBars::build()
{
    retarget();
}

void WaveBars::retarget()
{
    // The first levels and a width given before the row is on screen are shown as they are.
    const bool first = buildCount() == 1;
    const bool still = reduceMotion();
    for (int i = 0; i < kBars; ++i) {
        if (first)
            m_heights[size_t(i)]->jumpTo(barHeight(i, still));
        else
            m_heights[size_t(i)]->setTarget(barHeight(i, still));
    }
    if (isVisible())
        m_width->setTarget(barWidth(width()));
    else
        m_width->jumpTo(barWidth(width()));
    markNeedsPaint();
}

void WaveBars::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (isVisible())
        m_width->setTarget(barWidth(width()));
    else
        m_width->jumpTo(barWidth(width()));
}

void WaveBars::paint(QPainter &painter)
{
    for (int i = 0; i < kBars; ++i) {
        // The colours repeat every five bars: 0, 5, 10, 15 and 20 share one.
        const BoxDecoration bar{.color = KidPalette::kWaveBars[i % 5],
                                .borderColor = T::kInk,
                                .borderWidth = kWaveBarsBorder,
                                .radius = kWaveBarsRadius};
        bar.paint(painter, barRect(i));
    }
}
