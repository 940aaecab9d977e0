/*
 * Sorts a window size into one of four arrangements, reading a widget's size and reduce-motion
 * flag through MediaScope.
 */
#include "ui/layout.h"

#include "ui/media_scope.h"

#include <QDebug>
#include <QWidget>

DeviceLayout layoutFor(QSizeF size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // A square counts as landscape. 700 x 560 is a tablet, while 800 x 500 is too low and becomes
    // phoneLandscape.
    if (w >= h)
        return (w >= 700 && h >= 560) ? DeviceLayout::tablet : DeviceLayout::phoneLandscape;
    return w >= 700 ? DeviceLayout::tabletPortrait : DeviceLayout::phone;
}

DeviceLayout layoutOf(const QWidget *widget)
{
    if (!widget)
        return DeviceLayout::tablet;
    // Widget geometry is already in logical (device-independent) pixels.
    return layoutFor(MediaScope::of(widget).size);
}

bool reduceMotion(const QWidget *widget)
{
    return MediaScope::reduceMotionOf(widget);
}

QDebug operator<<(QDebug debug, DeviceLayout layout)
{
    // Indexed by the enum's value, so the order must match DeviceLayout.
    static const char *const names[] = {"tablet", "tabletPortrait", "phoneLandscape", "phone"};
    QDebugStateSaver saver(debug);
    debug.nospace() << names[static_cast<int>(layout)];
    return debug;
}
