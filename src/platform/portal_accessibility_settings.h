#pragma once

#include "platform/accessibility_settings.h"

#if PELLORIA_HAS_DBUS

#include <QThreadPool>

#include <optional>

class QDBusMessage;

// The Linux desktop's settings through the settings portal on the session
// bus: org.gnome.desktop.interface enable-animations (false: reduce motion)
// and text-scaling-factor, read once on a worker thread (connecting to the bus
// and the portal's answer take milliseconds the first frame should not wait
// for) and followed through the portal's SettingChanged signal. No bus, no
// portal or a key it does not know leaves that value at its default.
class PortalAccessibilitySettings final : public AccessibilitySettings
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *kNamespace = "org.gnome.desktop.interface";
    static constexpr const char *kAnimationsKey = "enable-animations";
    static constexpr const char *kTextScaleKey = "text-scaling-factor";
    // How long the worker waits for each answer of the portal.
    static constexpr int kReplyTimeoutMs = 1000;

    explicit PortalAccessibilitySettings(QObject *parent = nullptr);
    // Waits for the worker's read, which gives up after its time-out.
    ~PortalAccessibilitySettings() override;

    void start() override;

private slots:
    void portalSettingChanged(const QDBusMessage &message);

private:
    // The worker's read, handed to the UI thread.
    void applyRead(std::optional<bool> animations, std::optional<double> textScale);

    QThreadPool m_worker;
    bool m_started = false;
    // What the portal answered so far; a key it never named stays at the default.
    std::optional<bool> m_animations;
    std::optional<double> m_textScale;
};

#endif
