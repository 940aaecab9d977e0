/*
 * Works out from the path and the window size which orientations to prefer, and records the wish
 * in one process-wide state. applyModeOrientation drives it: isPhoneDevice picks the branch,
 * modeForPath classifies the path, and setPreferredOrientations stores the list and counts the
 * request. Navigating within one mode makes no new request.
 */
#include "core/mode_orientation.h"

#include <QDebug>
#include <QGuiApplication>
#include <QWindow>

namespace {

struct OrientationState
{
    std::optional<AppMode> lastMode;
    QList<PreferredOrientation> preferred;
    int requests = 0;
    std::optional<bool> phoneOverride;
};

OrientationState &state()
{
    static OrientationState s;
    return s;
}

void setPreferredOrientations(QList<PreferredOrientation> orientations)
{
    state().preferred = std::move(orientations);
    ++state().requests;
}

}  // namespace

AppMode modeForPath(const QString &path, bool portraitStoryEnabled)
{
    // These cases must come before the prefix loop, which would claim the same paths for child:
    // /books/7/read is story with the switch on and child with it off, while /books/7 is child
    // either way.
    if (portraitStoryEnabled) {
        if (path.startsWith(QLatin1String("/story/")))
            return AppMode::story;
        if (path.startsWith(QLatin1String("/books/")) && path.endsWith(QLatin1String("/read")))
            return AppMode::story;
        if (path == QLatin1String("/child/listen"))
            return AppMode::story;
    }
    for (const char *prefix : {"/child", "/story", "/books", "/gate", "/onboarding/intro"}) {
        if (path.startsWith(QLatin1String(prefix)))
            return AppMode::child;
    }
    return AppMode::parent;
}

bool isPhoneSize(QSizeF logicalSize)
{
    // Taking the shorter side gives the same answer after a rotation: 390 x 844 and 844 x 390 are
    // both phones, 600 x 960 is not.
    return qMin(logicalSize.width(), logicalSize.height()) < 600;
}

bool isPhoneDevice()
{
    if (state().phoneOverride)
        return *state().phoneOverride;
    // The application's view is its first visible main window; popups and
    // tool tips are windows too but say nothing about the screen.
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            // QWindow sizes are logical already: physical size / device pixel ratio.
            return isPhoneSize(QSizeF(window->size()));
        }
    }
    return false;
}

void applyModeOrientation(const QString &path, bool portraitStoryEnabled)
{
    OrientationState &s = state();
    if (isPhoneDevice()) {
        const AppMode mode = modeForPath(path, portraitStoryEnabled);
        // An empty lastMode differs from every mode, so the first call on a phone makes a request.
        // The list is the same for all modes; the mode only decides whether to ask again.
        if (s.lastMode != mode) {
            s.lastMode = mode;
            setPreferredOrientations({PreferredOrientation::portraitUp, PreferredOrientation::landscapeLeft,
                                      PreferredOrientation::landscapeRight});
        }
        return;
    }
    // A window that was never phone-sized has no remembered mode and so makes no request at all.
    if (s.lastMode) {
        s.lastMode.reset();
        setPreferredOrientations({});
    }
}

std::optional<AppMode> lastAppliedMode()
{
    return state().lastMode;
}

QList<PreferredOrientation> preferredOrientations()
{
    return state().preferred;
}

int preferredOrientationRequests()
{
    return state().requests;
}

void setPhoneDeviceOverride(std::optional<bool> value)
{
    state().phoneOverride = value;
}

void resetModeOrientation()
{
    // Saved first because the assignment below overwrites the whole state, the override included.
    const std::optional<bool> phone = state().phoneOverride;
    state() = OrientationState{};
    state().phoneOverride = phone;
}

QDebug operator<<(QDebug debug, AppMode mode)
{
    // Indexed by the enumerator's value, so the names must follow the order in AppMode and a new
    // mode needs an entry here.
    static const char *const names[] = {"child", "parent", "story"};
    QDebugStateSaver saver(debug);
    debug.nospace() << names[static_cast<int>(mode)];
    return debug;
}
