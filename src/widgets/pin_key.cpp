/*
 * Draws a round key that sinks onto its ledge while held and calls onTap when tapped. Pointer
 * presses set m_pressed, which drives the m_press tween between 0 and 1; paint() derives both the
 * sink and the ledge from that one value. build() brings the tap handler, the accessible button
 * and the tween in line with onTap, so a key without it is disabled. Taps from the pointer and
 * from accessibility meet in tap().
 */
#include "theme/kid_palette.h"
#include "widgets/pin_key_p.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"
#include "widgets/tap_feedback.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kPinKeyBorder = 2.5;
// A locked pad's keys show through this much.
constexpr qreal kPinKeyFadedOpacity = 0.4;
constexpr qreal kDigitScale = 0.4;
constexpr qreal kIconScale = 0.3;

}  // namespace

PinKey::PinKey(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this))
{
    setObjectName(QStringLiteral("pinKey"));
    m_press = std::make_unique<Tweened<qreal>>(this, 0.0, kPressMs, Curve::linear(), [this] { markNeedsPaint(); });
    m_press->setAlwaysRun(true);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        // A key without onTap does not sink, even if a press is reported.
        m_press->setTarget(m_pressed && m_props.onTap ? 1.0 : 0.0);
    });
    m_taps->setOnTap([this] { tap(); });
    requestBuild();
}

PinKey::~PinKey() = default;

void PinKey::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

qreal PinKey::sinkOffset() const
{
    // The face stops 1 short of the full depth, so a thin ledge still shows: a depth of 5 sinks by
    // 4.
    return m_press->value() * (depth() - 1);
}

QSize PinKey::sizeHint() const
{
    const int side = qCeil(m_props.size);
    return QSize(side, side);
}

void PinKey::build()
{
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    // A key disabled while held must not stay down, or sink again by itself once onTap returns.
    if (!enabled)
        m_pressed = false;
    m_press->setTarget(m_pressed && enabled ? 1.0 : 0.0);
    setFixedSize(sizeHint());
    Semantics::set(this, Semantics::button(m_props.label, enabled, [this] { tap(); }));
    // The key's size is the circle alone; the ledge hangs below it and needs this room to be
    // drawn.
    setOverflow(QMargins(0, 0, 0, qCeil(depth())));
    markNeedsPaint();
}

void PinKey::tap()
{
    // The guard comes before the feedback, so a disabled key gives none.
    if (!m_props.onTap)
        return;
    kidTapFeedback();
    auto onTap = m_props.onTap;  // the pad may rebuild the key from the callback
    onTap();
}

void PinKey::paint(QPainter &painter)
{
    const qreal side = m_props.size;
    const QRectF box(0, 0, side, side);
    const bool withIcon = m_props.icon.has_value();
    const qreal d = depth();
    painter.save();
    // Multiplied with the painter's opacity instead of replacing it, so a fade already set on the
    // painter still counts.
    if (m_props.faded)
        painter.setOpacity(painter.opacity() * kPinKeyFadedOpacity);
    painter.translate(0, sinkOffset());
    // The ledge's offset shrinks as the face sinks, and the two add up to d, so its lower edge
    // stays put. With d = 5 and the key fully down, the face is at 4 and the ledge 1 below it;
    // halfway they are 2 and 3.
    const BoxDecoration circle{.gradient = withIcon ? Gradient::vertical(KidPalette::kPinIconKeyTop, T::kLilac)
                                                    : Gradient::vertical(T::kCreamTop, T::kCreamFace),
                               .borderColor = T::kInk,
                               .borderWidth = kPinKeyBorder,
                               .radius = side / 2,
                               .shadows = {BoxShadow{withIcon ? KidPalette::kPinIconKeyLedge : T::kTan,
                                                     QPointF(0, d + (1 - d) * m_press->value()), 0, 0}}};
    circle.paint(painter, box);
    if (withIcon) {
        // Content grows with the key: a side of 70 gives an icon size of 21 and a digit size of
        // 28.
        const qreal size = kIconScale * side;
        const QSizeF iconBox = KidIcon::boxSize(*m_props.icon, size);
        KidIcon::paintIcon(painter, *m_props.icon, size, T::kInk,
                           box.center() - QPointF(iconBox.width() / 2, iconBox.height() / 2));
    } else {
        // The digit keeps its size whatever the platform's text scale.
        TextPainter text({.text = m_props.label,
                          .style = T::sans(kDigitScale * side, {.color = T::kInk, .height = 1.0, .weight = 800}),
                          .alignment = Qt::AlignHCenter});
        text.layout();
        // Centred by the measured text size, since the label's width differs from key to key.
        text.paint(painter, box.center() - QPointF(text.width() / 2, text.height() / 2));
    }
    painter.restore();
}
