/*
 * Paints a rounded track with a striped segment whose place follows a repeating animation value.
 * Each new value asks for a repaint, and paint takes the position from segmentRect. Whether the
 * animation runs is decided in build alone, so show and hide events and new props go through
 * requestBuild instead of touching the controller.
 */
#include "widgets/indeterminate.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "paint/gradient.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/semantics.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int kGlideMs = 1700;
constexpr qreal kHeight = 16;
constexpr qreal kIndeterminateBorder = 2;
constexpr qreal kIndeterminatePill = 100;
constexpr qreal kSegmentFraction = 0.34;

// Two hard-edged bands, tiled along a short diagonal: amber and pale stripes.
Gradient candy()
{
    // The doubled stop at 0.5 switches colour at one point instead of blending.
    return Gradient::linear({T::kAmber, T::kAmber, T::kAmberTop, T::kAmberTop}, {0, 0.5, 0.5, 1}, QPointF(-1, -0.4),
                            QPointF(-0.7, 0.4), Gradient::Tile::Repeated);
}

}  // namespace

Indeterminate::Indeterminate(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_c(new AnimationController(this, kGlideMs))
{
    connect(m_c, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    setFixedSize(qCeil(m_props.width), int(kHeight));
    requestBuild();
}

void Indeterminate::setProps(Props props)
{
    m_props = std::move(props);
    setFixedSize(qCeil(m_props.width), int(kHeight));
    markNeedsPaint();
    requestBuild();
}

bool Indeterminate::isGliding() const
{
    return m_c->isAnimating();
}

void Indeterminate::build()
{
    Semantics::Props node;
    node.role = QAccessible::ProgressBar;
    node.label = m_props.label;
    Semantics::set(this, node);

    // Every build follows the reduce-motion setting and whether the bar is
    // shown (or would be, with its window): stop when either says so, glide
    // otherwise.
    if (reduceMotion() || !isVisibleTo(window())) {
        if (m_c->isAnimating())
            m_c->stop();
        markNeedsPaint();
    } else if (!m_c->isAnimating()) {
        // Reached only when nothing runs, so a rebuild during a glide does not throw the segment
        // back to its start.
        m_c->repeat(true);
    }
}

bool Indeterminate::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Visibility is one of build's conditions, so a change of it needs a new build to start or
        // stop the glide.
        requestBuild();
        break;
    default:
        break;
    }
    return Widget::event(event);
}

QRectF Indeterminate::segmentRect() const
{
    // With width 185 the inner width is 181 and the segment 61.54 wide. At t = 1 its left edge is
    // 2 + 119.46 = 121.46, so it ends at 183, exactly inside the right border.
    const qreal inner = m_props.width - 2 * kIndeterminateBorder;
    const qreal t = reduceMotion() ? 0.0 : Curve::easeInOut().transform(m_c->value());
    return {kIndeterminateBorder + (1 - kSegmentFraction) * inner * t, kIndeterminateBorder, kSegmentFraction * inner,
            kHeight - 2 * kIndeterminateBorder};
}

void Indeterminate::paint(QPainter &painter)
{
    const QRectF box(0, 0, m_props.width, kHeight);
    const BoxDecoration track{.color = KidPalette::kProgressTrack,
                              .borderColor = T::kInk,
                              .borderWidth = kIndeterminateBorder,
                              .radius = kIndeterminatePill};
    track.paint(painter, box);

    painter.save();
    // Keeps the stripes off the border and inside the track's rounded ends.
    painter.setClipPath(track.innerShape(box), Qt::IntersectClip);
    const QRectF segment = segmentRect();
    painter.fillPath(CanvasPath::roundedRect(segment, kIndeterminatePill), candy().brush(segment));
    painter.restore();
}
