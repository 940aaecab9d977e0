/*
 * Draws a row of dots whose colours fade and which swings sideways on an error. Props are the
 * source: setProps() starts the shake, then build() matches the number of dots to the length and
 * gives their tweens new target colours. Both kinds of animation just request repaints, and
 * paint() reads the values they have at that moment. The shake moves the painter, so dotRect()
 * keeps giving the resting places.
 */
#include "widgets/pin_dots.h"

#include "paint/box_decoration.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/semantics.h"
#include "ui/tweened.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kPinDotsBorder = 2.5;

}  // namespace

PinDots::PinDots(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_shake(new AnimationController(this, kShakeMs))
{
    setObjectName(QStringLiteral("pinDots"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_shake, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    // The shake swings past both ends of the row.
    setOverflow(QMargins(qCeil(kShakeAmplitude), 0, qCeil(kShakeAmplitude), 0));
    requestBuild();
}

PinDots::~PinDots()
{
    // Stopped while the members still exist, so that the shake does not run on into their
    // destruction.
    m_shake->stop();
}

void PinDots::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // The change from no error to error starts the shake, from the beginning. Props that repeat
    // the error do not, so a second shake needs it cleared in between.
    if (m_props.error && !old.error && !reduceMotion())
        m_shake->forward(0.0);
    requestBuild();
}

QString PinDots::label(int filled, int length)
{
    return QStringLiteral("已输入 %1 位，共 %2 位").arg(filled).arg(length);
}

qreal PinDots::shakeOffset() const
{
    if (!m_shake->isAnimating())
        return 0;
    const qreal t = m_shake->value();
    // Three full swings that die away as t goes from 0 to 1. At t = 1/12 the sine is 1 and the
    // offset 10 × 11/12, about 9.2; at t = 1/4 it is -7.5; at the end it is 0.
    return std::sin(6 * M_PI * t) * kShakeAmplitude * (1 - t);
}

bool PinDots::isShaking() const
{
    return m_shake->isAnimating();
}

QRectF PinDots::dotRect(int i) const
{
    // A dot takes 22 plus a margin of 8 on both sides, 38 in all, so dot 1 starts at 46 and four
    // dots are 152 wide.
    return {kMargin + i * (kDot + 2 * kMargin), 0, kDot, kDot};
}

QColor PinDots::dotFill(int i) const
{
    if (i < m_props.filled)
        return m_props.error ? KidPalette::kPinError : T::kAmber;
    return m_props.onDark ? T::withAlpha(T::kCream, 51) : T::kWhite;
}

QColor PinDots::dotBorder() const
{
    return m_props.onDark ? T::kCream : T::kInk;
}

QSize PinDots::sizeHint() const
{
    return QSize(qCeil(std::max(0, m_props.length) * (kDot + 2 * kMargin)), qCeil(kDot));
}

void PinDots::build()
{
    const int length = std::max(0, m_props.length);
    const auto repaint = [this] { markNeedsPaint(); };
    // New dots start at the colour they should have and so appear without a fade; the ones already
    // there fade through setTarget() below.
    while (int(m_dots.size()) < length) {
        const int i = int(m_dots.size());
        Dot dot;
        dot.fill = std::make_unique<Tweened<QColor>>(this, dotFill(i), kColorMs, Curve::linear(), repaint);
        dot.border = std::make_unique<Tweened<QColor>>(this, dotBorder(), kColorMs, Curve::linear(), repaint);
        dot.fill->setAlwaysRun(true);
        dot.border->setAlwaysRun(true);
        m_dots.push_back(std::move(dot));
    }
    // A shorter length drops dots from the end, and their tweens are freed with them.
    m_dots.resize(size_t(length));
    for (int i = 0; i < length; ++i) {
        m_dots[size_t(i)].fill->setTarget(dotFill(i));
        m_dots[size_t(i)].border->setTarget(dotBorder());
    }
    setFixedSize(sizeHint());
    Semantics::set(this, {.role = QAccessible::StaticText, .label = label(m_props.filled, m_props.length)});
    markNeedsPaint();
}

void PinDots::paint(QPainter &painter)
{
    painter.save();
    painter.translate(shakeOffset(), 0);
    for (size_t i = 0; i < m_dots.size(); ++i) {
        const BoxDecoration dot{.color = m_dots[i].fill->value(),
                                .borderColor = m_dots[i].border->value(),
                                .borderWidth = kPinDotsBorder,
                                .radius = kDot / 2};
        dot.paint(painter, dotRect(int(i)));
    }
    painter.restore();
}
