#pragma once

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
// The one event filter is installed on the application with the kit's
// keyboard (Widget does it): it sees an event before the widget it is for.
class InputSettle
{
public:
    static constexpr int kSettleMs = 400;

    InputSettle() = delete;

    static void install();

    // Holds `widget` for motionMs (its change moves that long) and kSettleMs
    // after. A hold already running is lengthened, never shortened.
    static void hold(QWidget *widget, int motionMs = 0);
    // Whether `widget` or a widget holding it is held now.
    [[nodiscard]] static bool isHeld(const QWidget *widget);
    // Input for `widget` that arrives now: true when it is held, and the
    // hold then runs kSettleMs from now (the input is refused).
    [[nodiscard]] static bool refuses(const QWidget *widget);
};
