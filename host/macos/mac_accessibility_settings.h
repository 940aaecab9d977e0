#pragma once

#include "platform/accessibility_settings.h"

// macOS: "Reduce motion" of the Accessibility display settings
// (NSWorkspace.accessibilityDisplayShouldReduceMotion), followed through the
// workspace's display-options notification. macOS has no system-wide text
// scale that applications read, so the scale stays 1.0.
class MacAccessibilitySettings final : public AccessibilitySettings
{
    Q_OBJECT
public:
    explicit MacAccessibilitySettings(QObject *parent = nullptr);
    ~MacAccessibilitySettings() override;

    void start() override;

private:
    void read();

    void *m_observer = nullptr;  // the notification centre's token
};
