#include "platform/system_settings.h"

#include "base/log.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace {
SystemSettings *g_systemSettings = nullptr;
}  // namespace

SystemSettings::~SystemSettings() = default;

SystemSettings &SystemSettings::instance()
{
    if (g_systemSettings)
        return *g_systemSettings;
    static DesktopSystemSettings desktop;
    return desktop;
}

void SystemSettings::setInstance(SystemSettings *settings)
{
    g_systemSettings = settings;
}

bool DesktopSystemSettings::openMicrophoneSettings()
{
#if defined(Q_OS_MACOS)
    const QUrl page(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    if (QDesktopServices::openUrl(page))
        return true;
    qCDebug(lcPlatform) << "system settings: the microphone page did not open";
    return false;
#else
    qCDebug(lcPlatform) << "system settings: this platform has no microphone settings page to open; nothing done";
    return false;
#endif
}
