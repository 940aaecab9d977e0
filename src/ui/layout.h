#pragma once

#include <QSizeF>

class QWidget;

// The arrangement a screen picks from its window size.
enum class DeviceLayout { tablet, tabletPortrait, phoneLandscape, phone };

// Pure: width >= height is tablet from 700 x 560 logical pixels, else
// phoneLandscape; portrait is tabletPortrait from a width of 700, else phone.
[[nodiscard]] DeviceLayout layoutFor(QSizeF size);

// layoutFor of the window size, in logical pixels, that widget sees: the
// nearest MediaScope's size override, else its window's size, so it follows
// the window as it is resized. A null widget counts as tablet.
[[nodiscard]] DeviceLayout layoutOf(const QWidget *widget);

// The reduce-motion flag as widget sees it (MediaScope: a subtree override,
// else the platform flag, which follows the desktop's "animations off" setting
// once start-up has called MediaScope::followPlatform). Every animation jumps
// to its end state when true. Tests override it with a MediaScope or the
// platform flag.
[[nodiscard]] bool reduceMotion(const QWidget *widget);

QDebug operator<<(QDebug debug, DeviceLayout layout);
