/*
 * Opens the desktop's microphone or sound page through whichever SystemSettings object is current.
 * macOS is handed a settings URL, Linux tries an ordered list of programs until one is found
 * installed, and other platforms only log. A true result means the page or program was launched,
 * not that the user changed anything there.
 */
#include "platform/system_settings.h"

#include "base/log.h"

#include <QDebug>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Not owned, so whoever installs an object must replace it or reset this to null before destroying
// it.
SystemSettings *g_systemSettings = nullptr;
}  // namespace

SystemSettings::~SystemSettings() = default;

SystemSettings &SystemSettings::instance()
{
    if (g_systemSettings)
        return *g_systemSettings;
    // Built on the first call that finds nothing installed, then kept for the rest of the process.
    static DesktopSystemSettings desktop;
    return desktop;
}

void SystemSettings::setInstance(SystemSettings *settings)
{
    g_systemSettings = settings;
}

QList<DesktopSystemSettings::Launch> DesktopSystemSettings::soundSettingsFor(const QString &currentDesktop)
{
    const Launch gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}};
    const Launch kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}};
    const Launch olderKde{QStringLiteral("systemsettings5"), {QStringLiteral("kcm_pulseaudio")}};
    // The mixer's fourth tab lists the input devices.
    const Launch mixer{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}};
    // The variable may hold several names: "ubuntu:GNOME" becomes UBUNTU and GNOME, which has no
    // KDE entry and so takes the GNOME-first order. An unset variable gives an empty list and the
    // same order.
    const QStringList desktops = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("KDE")))
        return {kde, olderKde, gnome, mixer};
    return {gnome, kde, olderKde, mixer};
}

bool DesktopSystemSettings::openMicrophoneSettings()
{
#if defined(Q_OS_MACOS)
    const QUrl page(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    if (QDesktopServices::openUrl(page))
        return true;
    qCDebug(lcPlatform) << "system settings: the microphone page did not open";
    return false;
#elif defined(Q_OS_LINUX)
    for (const Launch &launch : soundSettingsFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        // An empty path means the program is not on PATH, and only then does the loop move on to
        // the next candidate.
        const QString program = QStandardPaths::findExecutable(launch.program);
        if (program.isEmpty())
            continue;
        // Its own process, no shell: it outlives neither more nor less than
        // the desktop session.
        if (QProcess::startDetached(program, launch.arguments))
            return true;
        // An installed program that fails to start ends the search; the remaining candidates are
        // not tried.
        qCDebug(lcPlatform) << "system settings:" << program << "did not start";
        return false;
    }
    qCDebug(lcPlatform) << "system settings: no sound settings installed; nothing done";
    return false;
#else
    qCDebug(lcPlatform) << "system settings: this platform has no microphone settings page to open; nothing done";
    return false;
#endif
}
