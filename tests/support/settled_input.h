#pragma once

#include "ui/input_settle.h"
#include "ui/keyboard_navigation.h"

#include <QWidget>

// A person looks at what has just changed before pressing it. The fixtures
// that press as a person would wait (on the fake clock) until the control a
// press or a key would reach takes input again (InputSettle); a test of quick
// repeated presses sends its events itself.

// Whether the key pressed now in the window would be refused: Enter, Return
// and Space on the focused widget (else the window), Escape on the page's back
// control. Other keys are never refused.
inline bool keyIsHeld(QWidget *window, int key)
{
    if (!window)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return InputSettle::isHeld(window->focusWidget() ? window->focusWidget() : window);
    case Qt::Key_Escape:
        return InputSettle::isHeld(KeyboardNavigation::backControl(window));
    default:
        return false;
    }
}
