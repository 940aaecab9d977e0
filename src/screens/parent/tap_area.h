#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>

class TapHandler;

// A parent-area part that is one button as a whole (a book card, a child's
// line): a tap runs the action, the part tints while a pointer is down, and
// with the keyboard focus it shows an orange ring and acts on Enter and
// Space. Without an action it is announced but takes neither taps nor focus.
class TapArea : public Widget
{
    Q_OBJECT
public:
    // How far the tint and the ring reach past the box.
    static constexpr int kReach = 4;

protected:
    explicit TapArea(QWidget *parent = nullptr);

    // The action and the label assistive technologies read.
    void setAction(std::function<void()> action, const QString &label);
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    void runAction();
    // The press tint and the focus ring around box.
    void paintPressAndFocus(QPainter &painter, const QRectF &box, qreal radius) const;

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
    TapHandler *m_taps;
};
