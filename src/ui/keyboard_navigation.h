#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The keyboard for every painted window, installed once on the application
// (Widget does it when the first kit widget is made):
//   - Tab and Shift+Tab move the focus among the window's focusable widgets
//     in reading order (rows top to bottom, left to right within a row),
//     inside the topmost modal overlay entry when one is shown, scrolling a
//     scroll view to the widget it reaches;
//   - Enter, Return and Space run the press action of the focused widget's
//     accessibility node (Semantics) when it has an enabled one;
//   - Escape and the mouse's back button press the page's back control (a
//     visible, enabled widget marked with markBackControl()), unless a modal
//     overlay entry is shown (it takes Escape itself);
//   - a focus ring is drawn around the focused widget whenever the focus came
//     from the keyboard, above the window's content.
// Semantics makes every widget with an enabled press action reachable by Tab
// (Qt::TabFocus: a mouse press does not take the focus).
class KeyboardNavigation
{
public:
    KeyboardNavigation() = delete;

    static void install();

    // The widgets Tab visits in the window, in order.
    [[nodiscard]] static QList<QWidget *> readingOrder(QWidget *window);

    // Marks the page's back control: Escape and the back mouse button press it.
    static void markBackControl(QWidget *widget, bool on = true);
    [[nodiscard]] static bool isBackControl(const QWidget *widget);
    // The back control Escape would press in the window, if any.
    [[nodiscard]] static QWidget *backControl(QWidget *window);

    // The corner radius of the widget's shape, which its focus ring follows
    // (at most half its height); by default 16.
    static void setFocusRadius(QWidget *widget, qreal radius);
    // The part of the widget (its own coordinates) that its focus ring goes
    // round, for a widget that draws a smaller shape than its box (a pill
    // centred in a row); an empty rectangle goes back to the whole box.
    static void setFocusArea(QWidget *widget, const QRect &area);

    // The ring drawn around the keyboard focus (nullptr while none shows).
    [[nodiscard]] static QWidget *focusRing(QWidget *window);
};
