#pragma once

#include <QSizeF>

#include <optional>

class QWidget;

// The arrangement a screen picks from its window size.
enum class DeviceLayout { tablet, tabletPortrait, phoneLandscape, phone };

// Pure: width >= height is tablet from 700 x 560 logical pixels, else
// phoneLandscape; portrait is tabletPortrait from a width of 700, else phone.
[[nodiscard]] DeviceLayout layoutFor(QSizeF size);

// layoutFor of the size, in logical pixels, of the window that shows widget;
// it follows the window as it is resized. A null widget counts as tablet.
[[nodiscard]] DeviceLayout layoutOf(const QWidget *widget);

// The platform's reduce-motion accessibility flag as widget sees it: every
// animation jumps to its end state when true. The desktop platforms we run on
// report none, so it is false unless a test overrides it.
[[nodiscard]] bool reduceMotion(const QWidget *widget);

// Test hook: a value forces reduceMotion(); none restores the platform flag.
void setReduceMotionOverride(std::optional<bool> value);

QDebug operator<<(QDebug debug, DeviceLayout layout);
