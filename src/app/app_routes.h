#pragma once

#include "app/redirect_rules.h"
#include "app/router.h"
#include "ui/routes.h"

#include <QVariant>

#include <functional>

class AppState;

// What the route table reads from and writes to the application state. The
// application builds it from AppState; tests fill it in by hand.
struct RouteEnvironment
{
    // The guards' view, read fresh for every navigation and refresh.
    std::function<RedirectView()> view;
    // The open listen session handed to the listen screen (a ListenSession
    // in a QVariant; invalid when none is open).
    std::function<QVariant()> listenSession;
    // The usage clock counts only while this is true (no notification).
    std::function<void(bool)> setInChildArea;
    std::function<bool()> parentAccessOpen;
    std::function<void()> closeParentAccess;
};

// The location every run starts at.
inline constexpr QLatin1String kInitialLocation = Routes::childHome;

// The route table in matching order (first match wins), its builders and
// fades, for an environment.
[[nodiscard]] QList<Route> appRoutes(const RouteEnvironment &env);

// Keeps the child-area flag and the parent-access window in step with the
// location after every completed navigation: the child area is "/child",
// "/story" and "/books" except "/child/rest"; leaving "/parent" for anything
// but the gate closes parent access.
void followLocation(const QString &path, const RouteEnvironment &env);

// The configured router: the table, the redirect rules over env.view() and
// the location listener. The caller calls refresh() on every state change.
[[nodiscard]] Router *buildRouter(RouteEnvironment env, QObject *parent = nullptr);
