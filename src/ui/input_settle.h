#pragma once

#include <QtGlobal>

class QInputEvent;
class QWidget;

// Input that arrives while what lies under it is still changing goes
// nowhere. A young child taps one spot many times over: the tap that opened a
// page must not also press what the new page shows in that spot, and a button
// that has just turned into another in the same place must not take the tap
// that was meant for the one before.
//
// A held widget, and everything inside it, refuses mouse presses (double
// clicks included, each with its release) and keyboard activation (Enter,
// Return, Space; Escape and the back mouse button when KeyboardNavigation
// finds the back control held) while it moves and for kSettleMs after. Every
// press or key it refuses starts kSettleMs again, so a run of quick taps is
// refused to its end, and the first tap after a pause acts as always.
// kSettleMs is the desktop's usual double-click interval: presses closer than
// that belong to one gesture. Times are those of Clock::instance(), which
// the motions run on too.
//
// A busy machine can take long to build and paint a page, and the taps made
// meanwhile wait in the queue. So a hold counts from when the held widget is
// next painted (what it shows is on the screen from then on), and a press is
// judged by when it was made (its event's time, mapped onto the clock), not
// by when it is handled: a tap made before the page showed, or while it
// settled, goes nowhere however late it is handled.
//
// Adults tap deliberately: a widget given the adult pace (a parent page, a
// sheet of the parent area) is held only while it moves, and refused taps do
// not lengthen that. A widget given the immediate pace (a keypad) takes
// every tap made once it is on the screen.
//
// The one event filter is installed on the application with the kit's
// keyboard (Widget does it): it sees an event before the widget it is for.
class InputSettle
{
public:
    static constexpr int kSettleMs = 400;
    // A held widget that has not been painted this long after its hold (it
    // lies covered, or its window hides) counts as shown from then.
    static constexpr int kUnshownLimitMs = 3000;

    enum class Pace { child, adult, immediate };

    InputSettle() = delete;

    static void install();

    // Holds `widget` for motionMs (its change moves that long) and kSettleMs
    // after, counted from its next paint. A hold already running is
    // lengthened, never shortened.
    static void hold(QWidget *widget, int motionMs = 0);
    // The pace of `widget` and of everything inside it that sets none of its own.
    static void setPace(QWidget *widget, Pace pace);
    [[nodiscard]] static Pace paceOf(const QWidget *widget);
    // Whether `widget` or a widget holding it is held now.
    [[nodiscard]] static bool isHeld(const QWidget *widget);
    // Input for `widget` made at madeAtMs (of the clock; -1: now) and
    // handled now: true when it was made while held, and a child's hold then
    // runs kSettleMs from when it was made (the input is refused).
    [[nodiscard]] static bool refuses(const QWidget *widget, qint64 madeAtMs = -1);
    // When an input event was made, on the clock's monotonic scale: its
    // time stamp mapped through the smallest lag seen so far between a stamp
    // and its handling (never later than now).
    [[nodiscard]] static qint64 madeAtMs(const QInputEvent &event);
};
