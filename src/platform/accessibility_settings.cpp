/*
 * Keeps the current accessibility values and hands out the installed settings object, or else a
 * desktop reader built on first use.
 */
#include "platform/accessibility_settings.h"

#include "platform/portal_accessibility_settings.h"

#include <cmath>

namespace {
AccessibilitySettings *g_accessibilitySettings = nullptr;
}  // namespace

AccessibilitySettings::~AccessibilitySettings() = default;

double AccessibilitySettings::saneTextScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void AccessibilitySettings::setValues(Values values)
{
    // Must come before the comparison: NaN never equals itself, so a repeated NaN would emit
    // changed() each time.
    values.textScale = saneTextScale(values.textScale);
    if (values == m_values)
        return;
    // Stored before the signal, so slots that call values() read the new ones.
    m_values = values;
    emit changed();
}

AccessibilitySettings &AccessibilitySettings::instance()
{
    if (g_accessibilitySettings)
        return *g_accessibilitySettings;
    // Made on first use and kept for the process.
    static AccessibilitySettings *desktop = makeDesktop().release();
    return *desktop;
}

void AccessibilitySettings::setInstance(AccessibilitySettings *settings)
{
    // The caller must reset this before destroying the object, or instance() would return a
    // dangling reference.
    g_accessibilitySettings = settings;
}

std::unique_ptr<AccessibilitySettings> AccessibilitySettings::makeDesktop()
{
#if PELLORIA_HAS_DBUS && !defined(Q_OS_MACOS)
    return std::make_unique<PortalAccessibilitySettings>();
#else
    return std::make_unique<FixedAccessibilitySettings>();
#endif
}
