#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

// Hardware keys for a painted control. Qt routes a key press to the focused
// widget and passes what it leaves unhandled up to its parents; a KeyHandler
// on a widget sees the presses routed to it (not auto-repeats, not releases)
// and returns true for those it handled; the rest travel on. With
// takeFocusOnFirstShow the widget becomes focusable and takes the keyboard
// focus after it is first shown (the PIN pad).
class KeyHandler : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool(const QKeyEvent &)>;

    static KeyHandler *install(QWidget *target, Handler handler, bool takeFocusOnFirstShow = false);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    // The digit the key event types ("0".."9"), if it types exactly one.
    [[nodiscard]] static std::optional<QChar> digitOf(const QKeyEvent &event);
    // Backspace or Delete.
    [[nodiscard]] static bool isDeleteKey(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyHandler(QWidget *target, Handler handler);
    Handler m_handler;
    bool m_enabled = true;
};
