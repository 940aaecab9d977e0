/*
 * Draws a round button from two animated values, the press and the face colours, and sends both
 * pointer taps and assistive activation through tap(). New props take effect in build(), which
 * sets the animation targets, the size, the semantics and the room needed for shadows. Painting
 * then reads the current values of the tweens, so a change of selection blends from one face to
 * the other. A button without onTap goes through an offscreen layer first.
 */
#include "widgets/round_button.h"

#include "paint/box_decoration.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"
#include "widgets/sticker_face_p.h"
#include "widgets/tap_feedback.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kRoundButtonBorder = 2.5;
constexpr qreal kDisabledOpacity = 0.45;
constexpr qreal kLargeFrom = 56;
constexpr QPointF kRoundButtonDropOffset(0, 8);
constexpr qreal kRoundButtonDropBlur = 12;

const StickerFace kRoundButtonCream{T::kCreamTop, T::kCreamFace, T::kTan, T::kInk, T::kInk};
const StickerFace kRoundButtonAmber{T::kAmberTop, T::kAmber, T::kAmberLedge, T::kInk, T::kInk};
// The attention dot: a share of the diameter, ringed in ink, at the upper right.
constexpr qreal kRoundButtonAttentionShare = 0.3;
constexpr qreal kRoundButtonAttentionBorder = 2;
const QColor kRoundButtonAttention = T::kErrorOnLight;
const QString kRoundButtonAttentionText = QStringLiteral("需要家长来看一下");

}  // namespace

RoundButton::RoundButton(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this))
{
    setObjectName(QStringLiteral("roundButton"));
    const auto repaint = [this] { markNeedsPaint(); };
    m_press = std::make_unique<Tweened<qreal>>(this, 0.0, kPressMs, Curve::linear(), repaint);
    m_press->setAlwaysRun(true);
    // face() reads m_props, which is set by now, so a button created as selected starts out amber
    // instead of blending from cream.
    m_face = std::make_unique<Tweened<StickerFace>>(this, face(), kPressMs, Curve::linear(), repaint);
    m_face->setAlwaysRun(true);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        m_press->setTarget(m_pressed && m_props.onTap ? 1.0 : 0.0);
    });
    m_taps->setOnTap([this] { tap(); });
    requestBuild();
}

RoundButton::~RoundButton() = default;

void RoundButton::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

qreal RoundButton::depth() const
{
    return m_props.size >= kLargeFrom ? 4 : 3;
}

qreal RoundButton::sinkOffset() const
{
    // The face stops one unit short of the full depth: a size of 48 sinks by 2, a size of 56 by 3.
    return m_press->value() * (depth() - 1);
}

StickerFace RoundButton::face() const
{
    return m_props.selected.value_or(false) ? kRoundButtonAmber : kRoundButtonCream;
}

QSize RoundButton::sizeHint() const
{
    const int side = qCeil(m_props.size);
    return QSize(side, side);
}

void RoundButton::build()
{
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    // If onTap goes away during a press, the state is cleared here and the face rises again
    // through the target below.
    if (!enabled)
        m_pressed = false;
    m_press->setTarget(m_pressed && enabled ? 1.0 : 0.0);
    m_face->setTarget(face());
    setFixedSize(sizeHint());

    Semantics::Props node = Semantics::button(m_props.label, enabled, [this] { tap(); });
    // Stays unset when selected was not given, which keeps a plain button apart from a toggle that
    // is off.
    node.toggled = m_props.selected;
    Semantics::set(this, std::move(node));
    setAccessibleDescription(m_props.attention ? kRoundButtonAttentionText : QString());

    // Must use the same colour, offset and blur as the soft shadow in paintFace(), or the reserved
    // margin no longer fits what is drawn.
    const QMarginsF drop =
        BoxShadow{T::withAlpha(T::kShadow, 0x44), kRoundButtonDropOffset, kRoundButtonDropBlur, 0}.overflow();
    // The ledge reaches below the circle too, so the bottom margin takes the larger of the two
    // extents.
    setOverflow(
        QMargins(qCeil(drop.left()), qCeil(drop.top()), qCeil(drop.right()), qCeil(std::max(drop.bottom(), depth()))));
    markNeedsPaint();
}

void RoundButton::tap()
{
    if (!m_props.onTap)
        return;
    kidTapFeedback();
    auto onTap = m_props.onTap;  // the callback may rebuild or delete us
    onTap();
}

void RoundButton::paint(QPainter &painter)
{
    if (m_props.onTap) {
        paintFace(painter);
        return;
    }
    // Disabled: the whole button fades as one layer, so the ledge does not show through the face.
    const QRect area = paintedRect();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels to stay sharp: at a ratio of 2, an area of 60 × 70 needs a layer of
    // 120 × 140.
    QImage layer((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        // The layer begins at the area's corner, not at the widget's origin; the shift lets
        // paintFace() keep using widget coordinates.
        inner.translate(-area.topLeft());
        paintFace(inner);
    }
    painter.save();
    // Multiplied rather than set, so an opacity already on the painter still counts.
    painter.setOpacity(painter.opacity() * kDisabledOpacity);
    painter.drawImage(QRectF(area), layer);
    painter.restore();
}

void RoundButton::paintFace(QPainter &painter)
{
    const qreal side = m_props.size;
    const QRectF box(0, 0, side, side);
    const StickerFace f = m_face->value();
    const qreal d = depth();
    painter.save();
    painter.translate(0, sinkOffset());
    // The painter has already moved down with the press, so the ledge offset shrinks by the same
    // amount and the ledge stays in place: at depth 4 it goes from 4 to 1 while the face sinks 3.
    // The soft shadow has a fixed offset and moves with the face.
    const BoxDecoration circle{.gradient = Gradient::vertical(f.top, f.bottom),
                               .borderColor = f.border,
                               .borderWidth = kRoundButtonBorder,
                               .radius = side / 2,
                               .shadows = {BoxShadow{f.ledge, QPointF(0, d + (1 - d) * m_press->value()), 0, 0},
                                           BoxShadow{T::withAlpha(T::kShadow, 0x44), kRoundButtonDropOffset,
                                                     kRoundButtonDropBlur, 0}}};
    circle.paint(painter, box);
    const qreal iconSize = m_props.iconSize.value_or(0.36 * side);
    const QSizeF iconBox = KidIcon::boxSize(m_props.icon, iconSize);
    KidIcon::paintIcon(painter, m_props.icon, iconSize, m_props.color.value_or(T::kInk),
                       box.center() - QPointF(iconBox.width() / 2, iconBox.height() / 2));
    // Painted before the restore, so the dot sinks together with the face.
    if (m_props.attention)
        paintAttention(painter);
    painter.restore();
}

void RoundButton::paintAttention(QPainter &painter)
{
    // On the rim at 45°, so it reads as the button's own mark at any size.
    const qreal side = m_props.size;
    const qreal diameter = kRoundButtonAttentionShare * side;
    // The radius divided by √2 is the step along each axis: for a size of 48 that is about 17,
    // which puts the centre near (41, 7), with a dot 14.4 wide.
    const QPointF centre = QPointF(side, side) / 2 + QPointF(1, -1) * (side / 2 / M_SQRT2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(T::kInk, kRoundButtonAttentionBorder));
    painter.setBrush(kRoundButtonAttention);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    painter.restore();
}
