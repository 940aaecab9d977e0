#pragma once

#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/lerp.h"

#include <QObject>
#include <QPointer>

#include <functional>

// An implicitly animated value: setTarget() runs from the value shown now to
// the new target over the duration and curve (a new target mid-way starts
// from where the value is, over the full duration). A duration of 0 jumps,
// and so does reduce motion unless alwaysRun is set (see
// AnimationController). onChange runs on every frame of the motion and on
// jumps, typically the owner's markNeedsPaint().
//
// T needs lerpValue(const T&, const T&, double) (see lerp.h) and ==.
template<class T>
class Tweened
{
public:
    Tweened(QObject *owner, T initial, int durationMs, Curve curve = Curve(), std::function<void()> onChange = {})
        : m_controller(new AnimationController(owner, durationMs))
        , m_begin(initial)
        , m_end(initial)
        , m_curve(std::move(curve))
        , m_onChange(std::move(onChange))
    {
        m_controller->setValue(1.0);
        QObject::connect(m_controller, &AnimationController::valueChanged, m_controller, [this] {
            if (m_onChange)
                m_onChange();
        });
    }
    ~Tweened()
    {
        // The controller belongs to the owner; make sure it no longer calls into us.
        if (m_controller) {
            m_controller->stop();
            QObject::disconnect(m_controller, nullptr, m_controller, nullptr);
            delete m_controller.data();
        }
    }
    Tweened(const Tweened &) = delete;
    Tweened &operator=(const Tweened &) = delete;

    [[nodiscard]] T value() const
    {
        if (!m_controller)
            return m_end;
        return lerpValue(m_begin, m_end, m_curve.transform(m_controller->value()));
    }
    [[nodiscard]] T target() const { return m_end; }
    [[nodiscard]] bool isAnimating() const { return m_controller && m_controller->isAnimating(); }

    void setTarget(T target)
    {
        if (target == m_end)
            return;
        m_begin = value();
        m_end = std::move(target);
        if (m_controller)
            m_controller->forward(0.0);
        // A jump (duration 0, reduce motion) emits no frame of its own.
        if (!isAnimating() && m_onChange)
            m_onChange();
    }
    // Shows `value` at once, stopping any motion.
    void jumpTo(T value)
    {
        m_begin = value;
        m_end = std::move(value);
        if (m_controller)
            m_controller->setValue(1.0);
        if (m_onChange)
            m_onChange();
    }

    void setDuration(int ms)
    {
        if (m_controller)
            m_controller->setDuration(ms);
    }
    void setAlwaysRun(bool on)
    {
        if (m_controller)
            m_controller->setAlwaysRun(on);
    }
    [[nodiscard]] AnimationController *controller() const { return m_controller; }

private:
    QPointer<AnimationController> m_controller;
    T m_begin;
    T m_end;
    Curve m_curve;
    std::function<void()> m_onChange;
};
