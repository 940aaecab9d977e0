#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The way to the system's own settings pages for this application. The
// installed instance is a DesktopSystemSettings unless a test sets another.
class SystemSettings
{
public:
    virtual ~SystemSettings();

    // Opens the page where the user lets this application use the
    // microphone. False when the platform has no such page (the call then
    // only logs that it did nothing) or it could not be opened. Never throws.
    virtual bool openMicrophoneSettings() = 0;

    static SystemSettings &instance();
    // Installs an instance (not owned); nullptr restores the desktop one.
    static void setInstance(SystemSettings *settings);
};

// macOS: the microphone list of the Privacy & Security settings. Linux
// desktops ask no permission for the microphone; the nearest page is the
// desktop's sound settings, whose input tab chooses and unmutes it: GNOME's,
// KDE's or the PulseAudio mixer, whichever is installed (the running
// desktop's own first). Elsewhere a logged no-op.
class DesktopSystemSettings final : public SystemSettings
{
public:
    bool openMicrophoneSettings() override;

    // A program and its fixed arguments.
    struct Launch
    {
        QString program;
        QStringList arguments;
        bool operator==(const Launch &) const = default;
    };
    // The sound settings that could open on a desktop named as in
    // XDG_CURRENT_DESKTOP, in the order they are tried.
    [[nodiscard]] static QList<Launch> soundSettingsFor(const QString &currentDesktop);
};
