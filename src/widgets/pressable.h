#pragma once

#include "ui/widget.h"

#include <functional>
#include <memory>

class TapHandler;
template<class T>
class Tweened;

// The press behaviour of the parent area's raised buttons: while a pointer is
// down the face sinks by depth − 1 onto its ledge (70 ms, linear, also under
// reduce motion); a completed tap calls onTap directly, without sound or
// haptic. Without onTap nothing reacts. Subclasses paint their face
// translated by sinkOffset() and draw the ledge at ledgeOffset().
class Pressable : public Widget
{
    Q_OBJECT
public:
    static constexpr int kPressMs = 70;

    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] qreal depth() const { return m_depth; }
    [[nodiscard]] qreal sinkOffset() const;
    // The ledge's offset under the face: depth at rest, 1 when pressed.
    [[nodiscard]] qreal ledgeOffset() const;

protected:
    Pressable(qreal depth, QWidget *parent);
    ~Pressable() override;

    // Enables or disables the press and the tap.
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] bool hasTap() const { return bool(m_onTap); }
    void runTap();

private:
    qreal m_depth;
    bool m_pressed = false;
    std::function<void()> m_onTap;
    TapHandler *m_taps;
    std::unique_ptr<Tweened<qreal>> m_press;
};
