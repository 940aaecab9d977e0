/*
 * Paints a sticker box with a label beside it and reports taps without changing its own value.
 * Taps and the assistive action both end in toggle(), which offers the caller the opposite value;
 * the caller's setProps() brings the new value back, may start the pop and asks for a rebuild.
 * Measuring and painting share one label style and wrap width, so the reported height fits the
 * painted text.
 */
#include "widgets/kid_check.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/kid_icon.h"
#include "widgets/tap_feedback.h"

#include <QPainter>
#include <QtMath>

namespace {

TextStyle kidCheckLabelStyle(bool phone, bool value)
{
    return T::sans(phone ? T::Type::small : T::Type::body,
                   {.color = value ? T::kText : T::kMuted, .height = 1.35, .weight = 600});
}

// Only colours depend on the value; border width and shadow offsets are the same in both states,
// so the constructor can measure the overflow once.
BoxDecoration boxDecoration(bool value)
{
    return BoxDecoration{.gradient = value ? Gradient::vertical(T::kAmberTop, T::kAmber)
                                           : Gradient::vertical(T::kFieldTop, T::kCreamFace),
                         .borderColor = T::kInk,
                         .borderWidth = 2.5,
                         .radius = 14,
                         .shadows = {BoxShadow{value ? T::kAmberLedge : T::kTan, QPointF(0, 4), 0, 0},
                                     BoxShadow{T::withAlpha(T::kShadow, 51), QPointF(0, 8), 10, 0}}};
}

}  // namespace

KidCheck::KidCheck(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_tap(new TapHandler(this, [this] { toggle(true); }))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The box may pop past its edge and its shadows reach below the row.
    const QMarginsF reach = boxDecoration(true).overflow();
    // At full pop the box is 44 × 1.18 = 51.92 wide, 3.96 past each edge, rounded up to 4.
    const int pop = qCeil(kBox * 0.18 / 2);
    setOverflow(QMargins(qCeil(reach.left()) + pop, pop, qCeil(reach.right()), qCeil(reach.bottom()) + pop));
    requestBuild();
}

void KidCheck::setProps(Props props)
{
    // Read before the props are replaced, since only a change from unset to set may start the pop.
    const bool wasSet = m_props.value;
    m_props = std::move(props);
    if (m_props.value && !wasSet && !reduceMotion()) {
        if (!m_pop) {
            m_pop = new AnimationController(this, kPopMs);
            connect(m_pop, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
        }
        m_pop->forward(0.0);
    }
    updateGeometry();
    requestBuild();
}

// Half a sine wave: progress 0 and 1 give scale 1, and 0.5 gives 1.18. Without a controller,
// before the first pop, the scale is 1.
qreal KidCheck::boxScale() const
{
    const qreal p = m_pop ? m_pop->value() : 0.0;
    return 1 + 0.18 * std::sin(M_PI * p);
}

qreal KidCheck::labelHeight(qreal width) const
{
    TextPainter tp({.text = m_props.label,
                    .style = kidCheckLabelStyle(layoutOf(this) == DeviceLayout::phone, m_props.value),
                    .balance = true,
                    .textScale = media().textScale});
    // A row 300 wide leaves the label 300 − 44 − 12 = 244; the floor of 1 keeps the wrap width
    // positive in very narrow rows.
    tp.layout(std::max<qreal>(1, width - kBox - kGap));
    return tp.height();
}

int KidCheck::heightForWidth(int width) const
{
    return qCeil(std::max({kMinHeight, kBox, labelHeight(width)}));
}

QSize KidCheck::sizeHint() const
{
    TextPainter tp({.text = m_props.label,
                    .style = kidCheckLabelStyle(layoutOf(this) == DeviceLayout::phone, m_props.value),
                    .balance = true,
                    .textScale = media().textScale});
    // No width limit here, so this is the label's natural width. Rounding up keeps it: text 100.3
    // wide gives 157, which leaves the label 101.
    tp.layout();
    const int w = qCeil(kBox + kGap + tp.width());
    return {w, heightForWidth(w)};
}

QRectF KidCheck::boxRect() const
{
    return QRectF(0, (height() - kBox) / 2, kBox, kBox);
}

// The assistive action passes false and so gives no haptic or sound.
void KidCheck::toggle(bool withFeedback)
{
    if (withFeedback)
        kidTapFeedback();
    if (m_props.onChanged)
        m_props.onChanged(!m_props.value);
}

void KidCheck::build()
{
    Semantics::set(this,
                   {.role = QAccessible::CheckBox, .label = m_props.label, .toggled = m_props.value, .onTap = [this] {
                        toggle(false);
                    }});
    m_tap->setEnabled(bool(m_props.onChanged));
    markNeedsPaint();
}

void KidCheck::paint(QPainter &painter)
{
    const QRectF box = boxRect();
    const qreal scale = boxScale();
    painter.save();
    // Scaling around the box's centre grows it evenly and takes the tick along; the restore below
    // keeps the label unscaled.
    painter.translate(box.center());
    painter.scale(scale, scale);
    const QRectF local(-kBox / 2, -kBox / 2, kBox, kBox);
    boxDecoration(m_props.value).paint(painter, local);
    if (m_props.value) {
        const QSizeF icon = KidIcon::boxSize(KI::tick, 26);
        KidIcon::paintIcon(painter, KI::tick, 26, T::kInk, QPointF(-icon.width() / 2, -icon.height() / 2));
    }
    painter.restore();

    TextPainter tp({.text = m_props.label,
                    .style = kidCheckLabelStyle(layoutOf(this) == DeviceLayout::phone, m_props.value),
                    .balance = true,
                    .textScale = media().textScale});
    const qreal left = kBox + kGap;
    tp.layout(std::max<qreal>(1, width() - left));
    tp.paint(painter, QPointF(left, (height() - tp.height()) / 2));
}
