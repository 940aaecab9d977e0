#include "platform/session_bus.h"

#include <QGuiApplication>
#include <QThreadPool>

#if PELLORIA_HAS_DBUS
#include <QDBusConnection>
#endif

void SessionBus::connectInBackground()
{
#if PELLORIA_HAS_DBUS
    const QString platform = QGuiApplication::platformName();
    if (platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // The connection is shared by the whole process and safe to make from
    // any thread; whoever asks for it meanwhile waits for this one.
    QThreadPool::globalInstance()->start([] { (void)QDBusConnection::sessionBus().isConnected(); });
#endif
}
