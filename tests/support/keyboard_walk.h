#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a person reaches with the keyboard alone, for screen tests.
//
//     QVERIFY_KEYBOARD(window);
//
// presses Tab once round the window (from no focus), following the focus:
// every step must land on the next widget of the reading order with the
// focus ring shown around it, and every visible control with an enabled
// press action must be reached (the control itself or the widget inside it
// that takes the focus). Enter, Space and Escape are left to the test.
struct KeyboardWalk
{
    // Labels of the widgets the focus visited, in order.
    QStringList visited;
    // Visible acting controls the focus never reached.
    QStringList unreached;
    // Steps that went elsewhere than the reading order says, or showed no ring.
    QStringList faults;

    [[nodiscard]] bool ok() const { return unreached.isEmpty() && faults.isEmpty(); }
    [[nodiscard]] QString failureMessage() const;
};

KeyboardWalk walkByTab(QWidget *window);

// The label a control goes by (its node's, else its accessible or object name).
QString keyboardLabelOf(const QWidget *widget);

#define QVERIFY_KEYBOARD(window)                                                                                       \
    do {                                                                                                               \
        const KeyboardWalk walk_ = walkByTab(window);                                                                  \
        if (!walk_.ok())                                                                                               \
            QFAIL(qPrintable(walk_.failureMessage()));                                                                 \
    } while (false)
