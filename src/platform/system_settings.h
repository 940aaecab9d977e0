#pragma once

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

// macOS: the microphone list of the Privacy & Security settings. Other
// desktops have no common page for it: a logged no-op.
class DesktopSystemSettings final : public SystemSettings
{
public:
    bool openMicrophoneSettings() override;
};
