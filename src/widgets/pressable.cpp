/*
 * Turns the handler's press signal into a value between 0 and 1, from which both offsets follow,
 * and a completed tap into the callback.
 */
#include "widgets/pressable.h"

#include "ui/tap_handler.h"
#include "ui/tweened.h"

Pressable::Pressable(qreal depth, QWidget *parent)
    : Widget(parent)
    , m_depth(depth)
    , m_taps(new TapHandler(this))
{
    m_press = std::make_unique<Tweened<qreal>>(this, 0.0, kPressMs, Curve::linear(), [this] { markNeedsPaint(); });
    m_press->setAlwaysRun(true);
    m_taps->setEnabled(false);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed && hasTap();
        m_press->setTarget(m_pressed ? 1.0 : 0.0);
    });
    m_taps->setOnTap([this] { runTap(); });
}

Pressable::~Pressable() = default;

void Pressable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    m_taps->setEnabled(bool(m_onTap));
    // Losing the callback in mid-press lifts the face here, without waiting for the pointer.
    if (!m_onTap && m_pressed) {
        m_pressed = false;
        m_press->setTarget(0.0);
    }
}

void Pressable::runTap()
{
    if (!m_onTap)
        return;
    auto onTap = m_onTap;  // the callback may rebuild or delete us
    onTap();
}

qreal Pressable::sinkOffset() const
{
    return m_press->value() * (m_depth - 1);
}

qreal Pressable::ledgeOffset() const
{
    // Adds up to the depth with sinkOffset(), so the ledge stands still: at depth 4, pressed, the
    // face sinks 3 and the ledge lies 1 below it.
    return m_depth + (1 - m_depth) * m_press->value();
}
