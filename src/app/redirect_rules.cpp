#include "app/redirect_rules.h"

namespace {

const QString kLogin = QStringLiteral("/onboarding/login");
const QString kPair = QStringLiteral("/onboarding/pair");
const QString kAbout = QStringLiteral("/parent/settings/about");

}  // namespace

QString gateLocationFor(const RouteLocation &then)
{
    return RouteLocation::build(QStringLiteral("/gate"),
                                {{QStringLiteral("destination"), QStringLiteral("parent")},
                                 {QStringLiteral("then"), then.toString()}});
}

std::optional<QString> redirectFor(const RouteLocation &location, const RedirectView &view)
{
    // Prefix tests on the canonical path only: the query never decides.
    const QString &path = location.path();
    const bool onboardingOrReset = path.startsWith(QLatin1String("/onboarding"))
                                   || path.startsWith(QLatin1String("/pin-reset"));

    if (!view.signedIn && !path.startsWith(kLogin) && !path.startsWith(kPair) && path != kAbout)
        return kLogin;
    if (view.signedIn && view.hasPin == false && !onboardingOrReset)
        return QStringLiteral("/onboarding/pin");
    if (view.signedIn && !view.hasChildren && !onboardingOrReset)
        return QStringLiteral("/onboarding/child");
    if (path == QLatin1String("/child/listen") && !view.listenSessionOpen)
        return QStringLiteral("/child/home");
    if (path.startsWith(QLatin1String("/parent")) && !view.parentAccessOpen && path != kAbout)
        return gateLocationFor(location);
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const RedirectView &view)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "RedirectView(signedIn=" << view.signedIn << ", hasPin="
                    << (view.hasPin ? (*view.hasPin ? "true" : "false") : "unknown")
                    << ", hasChildren=" << view.hasChildren << ", listen=" << view.listenSessionOpen
                    << ", parentAccess=" << view.parentAccessOpen << ')';
    return debug;
}
