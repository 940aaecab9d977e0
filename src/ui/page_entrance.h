#pragma once

#include <functional>

class QWidget;

// When a screen's page has finished coming in. A page of a PageStack fades
// in over the page below it (and heroes fly meanwhile); a screen that starts
// something of its own once it stands still (a glow, a turning cover) waits
// for that.
namespace PageEntrance {

// Whether the page holding `widget` is fading in now. False outside a page
// stack, for a page being popped, and once the fade is over.
[[nodiscard]] bool isEntering(const QWidget *widget);

// Runs `fn` once the page holding `widget` has come in: at once when it is
// not entering (see isEntering), else when its page stack's transition ends.
// A transition cut short by the next one counts as ended. Nothing runs when
// `widget` is destroyed first.
void whenEntered(QWidget *widget, std::function<void()> fn);

}  // namespace PageEntrance
