#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// The three kinds of place the application can be in, for the orientation
// policy of phone-sized screens.
enum class AppMode { child, parent, story };

enum class PreferredOrientation { portraitUp, landscapeLeft, landscapeRight };

// story for the story, reader and listen locations when portrait stories are
// enabled; child for the child area, the gate and the introduction; parent
// for everything else.
[[nodiscard]] AppMode modeForPath(const QString &path, bool portraitStoryEnabled);

// Pure: a view of that logical size is a phone when its shorter side is
// under 600.
[[nodiscard]] bool isPhoneSize(QSizeF logicalSize);

// Whether the application's first window is phone-sized; false without one.
[[nodiscard]] bool isPhoneDevice();

// After every navigation: on a phone, remembers a changed mode and asks for
// portrait and both landscapes; elsewhere forgets a remembered mode once and
// clears the preference. Desktop windows have no orientation: the request
// is only recorded (preferredOrientations()).
void applyModeOrientation(const QString &path, bool portraitStoryEnabled);

// The last mode applied on a phone; none at start and after leaving phone size.
[[nodiscard]] std::optional<AppMode> lastAppliedMode();
// The preference last requested (empty: the platform default).
[[nodiscard]] QList<PreferredOrientation> preferredOrientations();
// How often a preference was requested since start (or the last reset).
[[nodiscard]] int preferredOrientationRequests();

// Test hooks: force isPhoneDevice(); reset the remembered state.
void setPhoneDeviceOverride(std::optional<bool> value);
void resetModeOrientation();

QDebug operator<<(QDebug debug, AppMode mode);
