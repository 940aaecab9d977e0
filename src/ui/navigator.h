#pragma once

#include "ui/route_location.h"

#include <QString>
#include <QVariant>

// What screens and widgets may ask of navigation. The application's router
// implements it; the root scope hands it down (RootScope::navigatorOf), so
// code below the application layer never sees the router itself.
// Locations are texts such as Routes::childHome or RouteLocation::build(…).
class Navigator
{
public:
    virtual ~Navigator() = default;

    // Replaces the whole stack with the location.
    virtual void go(const QString &location, QVariant extra = {}) = 0;
    // Lays the location over the current page.
    virtual void push(const QString &location, QVariant extra = {}) = 0;
    // Removes the top page; nothing when only one page is left.
    virtual void pop() = 0;
    [[nodiscard]] virtual bool canPop() const = 0;
    [[nodiscard]] virtual RouteLocation currentLocation() const = 0;
    [[nodiscard]] virtual QVariant currentExtra() const = 0;
};
