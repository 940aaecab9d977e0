/*
 * Decides from a location and a snapshot of the state whether a navigation must go elsewhere. The
 * checks return at the first hit, so their order is part of the behaviour.
 */
#include "app/redirect_rules.h"

#include "ui/routes.h"

QString gateLocationFor(const RouteLocation &then)
{
    return RouteLocation::build(Routes::gate, {{QStringLiteral("destination"), QStringLiteral("parent")},
                                               {QStringLiteral("then"), then.toString()}});
}

std::optional<QString> redirectFor(const RouteLocation &location, const RedirectView &view)
{
    // Prefix tests on the canonical path only: the query never decides.
    const QString &path = location.path();
    // Shared by the PIN and child-profile rules, which would otherwise pull the user off the pages
    // that supply what is missing.
    const bool onboardingOrReset = path.startsWith(Routes::onboardingArea) || path.startsWith(Routes::pinReset);

    if (!view.signedIn && !path.startsWith(Routes::login) && !path.startsWith(Routes::pairLogin)
        && path != Routes::about)
        return QString(Routes::login);
    // The comparison holds only for a known false. An unknown PIN state passes on to the next
    // rule, so with no children it still leads to profile creation.
    if (view.signedIn && view.hasPin == false && !onboardingOrReset)
        return QString(Routes::onboardingPin);
    if (view.signedIn && !view.hasChildren && !onboardingOrReset)
        return QString(Routes::onboardingChild);
    if (path == Routes::listen && !view.listenSessionOpen)
        return QString(Routes::childHome);
    if (path.startsWith(Routes::parentArea) && !view.parentAccessOpen && path != Routes::about)
        return gateLocationFor(location);
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const RedirectView &view)
{
    // Restores the caller's spacing after nospace().
    QDebugStateSaver saver(debug);
    debug.nospace() << "RedirectView(signedIn=" << view.signedIn
                    << ", hasPin=" << (view.hasPin ? (*view.hasPin ? "true" : "false") : "unknown")
                    << ", hasChildren=" << view.hasChildren << ", listen=" << view.listenSessionOpen
                    << ", parentAccess=" << view.parentAccessOpen << ')';
    return debug;
}
