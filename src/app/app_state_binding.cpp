/*
 * Fills the callbacks of an AppBinding from a live AppState. Each one guards its access with a
 * QPointer, so after the state is destroyed it does nothing or returns a fallback. The story
 * services are created on demand beneath the state, and both narrator stops reach them through the
 * same callback.
 */
#include "app/app_state_binding.h"

#include "base/detached_task.h"
#include "data/app_state.h"
#include "story/services.h"

#include <QPointer>

AppBinding bindAppState(AppState *state)
{
    QPointer<AppState> s = state;
    AppBinding b;
    // A raw pointer, not cleared when the state is destroyed, so its users must not outlive the
    // state.
    b.appState = state;
    b.routes.view = [s]() -> RedirectView {
        if (!s)
            return {};
        return RedirectView{
            .signedIn = s->signedIn(),
            .hasPin = s->hasPin(),
            .hasChildren = !s->children().isEmpty(),
            .listenSessionOpen = s->listenSession().has_value(),
            .parentAccessOpen = s->parentAccess(),
        };
    };
    b.routes.listenSession = [s]() -> QVariant {
        return s && s->listenSession() ? QVariant::fromValue(*s->listenSession()) : QVariant();
    };
    b.routes.setInChildArea = [s](bool on) {
        if (s)
            s->setInChildArea(on);
    };
    b.routes.parentAccessOpen = [s] { return s && s->parentAccess(); };
    b.routes.closeParentAccess = [s] {
        if (s)
            s->closeParentAccess();
    };
    b.onNotified = [s](QObject *context, std::function<void()> fn) {
        if (s)
            QObject::connect(s, &AppState::notified, context, std::move(fn));
    };
    b.onCommand = [s](QObject *context, std::function<void(const QString &)> fn) {
        if (s)
            QObject::connect(s, &AppState::commands, context, std::move(fn));
    };
    b.setAppResumed = [s](bool on) {
        if (s)
            s->setAppResumed(on);
    };
    b.save = [s] {
        if (s)
            detachedTask(s->save(), "saving the state on pause");
    };
    b.notifyListeners = [s] {
        if (s)
            s->notifyListeners();
    };
    b.retryDraftSync = [s] {
        if (s)
            s->retryDraftSync();
    };
    b.checkLoginOnResume = [s] {
        if (s)
            detachedTask(s->checkLoginOnResume(), "checking the sign-in on resume");
    };
    b.reportActivity = [s](const QString &activity) {
        if (s)
            s->reportActivity(activity);
    };
    // Without a state the answer is true, whereas parentAccessOpen answers false.
    b.portraitStoryEnabled = [s] { return !s || s->config().portraitStoryEnabled(); };
    b.startNotice = [s]() -> std::optional<QString> { return s ? s->damagedStateNotice() : std::nullopt; };
    b.services = [s]() -> Services * {
        if (!s)
            return nullptr;
        // The state's own child list is the store, so several bindings of one state share one
        // Services.
        if (auto *existing = s->findChild<Services *>(QString(), Qt::FindDirectChildrenOnly))
            return existing;
        // It must become a direct child of the state, or the lookup above would miss it and build
        // another.
        return new Services(s, s);
    };
    // Holds a copy of the services callback, as b is returned. A stop before first use builds the
    // services.
    b.stopNarrator = [services = b.services] {
        if (Services *story = services())
            story->narrator()->stop();
    };
    b.stopPageNarrator = [services = b.services] {
        if (Services *story = services())
            story->pageNarrator()->stop();
    };
    return b;
}
