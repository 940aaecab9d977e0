#pragma once

// The desktop's session message bus. Qt's accessibility bridge connects to it
// when the first window is shown; with no bus running, Qt first starts one
// (dbus-launch) and the UI thread waits for it, tens of milliseconds.
namespace SessionBus {

// Connects on a worker thread, so that this overlaps the making of the
// window: the bridge then finds the connection made (or in the making). Does
// nothing on platforms without windows of the desktop (offscreen, minimal)
// and where Qt has no D-Bus.
void connectInBackground();

}  // namespace SessionBus
