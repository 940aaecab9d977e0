#pragma once

#include "ui/route_location.h"

#include <QDebug>

#include <optional>

// What the route guards read of the application state, taken fresh for every
// navigation and every state notification.
struct RedirectView
{
    // A phone number is stored and both consents (terms, voice) were given.
    bool signedIn = false;
    // Whether a parental PIN exists; none while it is not known yet.
    std::optional<bool> hasPin;
    bool hasChildren = false;
    bool listenSessionOpen = false;
    bool parentAccessOpen = false;

    friend bool operator==(const RedirectView &, const RedirectView &) = default;
};

QDebug operator<<(QDebug debug, const RedirectView &view);

// The location a navigation to `location` must go to instead, or none to let
// it through. Pure; the first rule that applies wins:
// signed out → sign-in (the sign-in, pairing and about pages stay open);
// PIN known to be missing → PIN set-up, and no child profile → profile
// creation (onboarding pages and PIN reset stay open); the listen screen
// without an open session → child home; a parent page (not the about page)
// without parent access → the gate, carrying the whole asked location.
[[nodiscard]] std::optional<QString> redirectFor(const RouteLocation &location, const RedirectView &view);

// The gate location that returns to `then` after the PIN: "/gate" with
// "destination" = "parent" and "then" = the location, percent-encoded as one
// query value.
[[nodiscard]] QString gateLocationFor(const RouteLocation &then);
