#pragma once

#include <QObject>

#include <memory>

// The desktop's own accessibility choices that the whole interface follows:
// whether animations are switched off, and the text scale the user picked.
// The installed instance is the desktop's reader unless a host or a test sets
// another. Values start at the defaults (animations on, scale 1.0) and change
// once the platform has answered, and again whenever the user changes them
// while the application runs.
class AccessibilitySettings : public QObject
{
    Q_OBJECT
public:
    struct Values
    {
        bool reduceMotion = false;
        double textScale = 1.0;

        friend bool operator==(const Values &, const Values &) = default;
    };

    using QObject::QObject;
    ~AccessibilitySettings() override;

    [[nodiscard]] Values values() const { return m_values; }
    // Begins reading the platform and following its changes; what takes time
    // runs off the UI thread. Calling it again does nothing.
    virtual void start() = 0;

    // A text scale the platform reported, made safe to lay text out with:
    // anything not positive or not finite is 1.0. (The upper bound of 2.0 is
    // the root widget's.)
    [[nodiscard]] static double saneTextScale(double scale);

    static AccessibilitySettings &instance();
    // Installs an instance (not owned); nullptr restores the desktop one.
    static void setInstance(AccessibilitySettings *settings);
    // The desktop's reader: on Linux the settings portal of the session bus
    // (org.freedesktop.portal.Settings, the org.gnome.desktop.interface keys
    // enable-animations and text-scaling-factor); where there is no portal or
    // no session bus, the defaults. The macOS host installs its own.
    [[nodiscard]] static std::unique_ptr<AccessibilitySettings> makeDesktop();

signals:
    void changed();

protected:
    // Sets the values (the text scale made sane); emits changed() when they differ.
    void setValues(Values values);

private:
    Values m_values;
};

// Reads nothing: the defaults for good (platforms without such settings).
class FixedAccessibilitySettings final : public AccessibilitySettings
{
    Q_OBJECT
public:
    using AccessibilitySettings::AccessibilitySettings;
    void start() override {}
};
