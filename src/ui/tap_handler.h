#pragma once

#include <QObject>
#include <QPointF>

#include <functional>

class QWidget;

// Tap recognition for a painted control. Installed on a target widget, it
// takes the target's left-button (and synthesised touch) presses:
//   press inside the target        → pressed (pressedChanged(true))
//   move more than kDefaultSlop from the press point → cancelled (pressedChanged(false), cancelled())
//   release while still pressed    → pressedChanged(false), then tapped()
// Hiding or disabling the target, or setEnabled(false), cancels a press.
// While disabled the handler lets every event through untouched (the control
// then "has no handlers"); while enabled the whole rectangle takes the press.
// The handler is a child of the target and dies with it.
class TapHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultSlop = 18;

    explicit TapHandler(QWidget *target, std::function<void()> onTap = {});

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }

    // Cancels a press in progress (no tap).
    void cancel();

signals:
    void pressedChanged(bool pressed);
    void tapped();
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPressed(bool pressed);

    QWidget *m_target;
    std::function<void()> m_onTap;
    bool m_enabled = true;
    bool m_pressed = false;
    QPointF m_downAt;
};
