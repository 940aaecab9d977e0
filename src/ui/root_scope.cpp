/*
 * Lets a widget reach the shared application objects by walking up its parents. A scope registers
 * itself in a dynamic property of the widget it covers; attach() and of() read that property back,
 * and the three static shortcuts go through of(). parentWidget() also leads from a dialog to the
 * widget that owns it, so a parented window finds the same scope.
 */
#include "ui/root_scope.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *kRootScopeScopeProperty = "_pelloria_rootScope";

RootScope *rootScopeScopeOn(const QWidget *widget)
{
    return qobject_cast<RootScope *>(widget->property(kRootScopeScopeProperty).value<QObject *>());
}
}  // namespace

RootScope::RootScope(QWidget *root)
    : QObject(root)
{
    root->setProperty(kRootScopeScopeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

RootScope *RootScope::attach(QWidget *root)
{
    if (!root)
        return nullptr;
    if (RootScope *existing = rootScopeScopeOn(root))
        return existing;
    return new RootScope(root);
}

RootScope *RootScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (RootScope *scope = rootScopeScopeOn(w))
            return scope;
    }
    return nullptr;
}

AppState *RootScope::appStateOf(const QWidget *widget)
{
    RootScope *scope = of(widget);
    return scope ? scope->appState() : nullptr;
}

Services *RootScope::servicesOf(const QWidget *widget)
{
    RootScope *scope = of(widget);
    return scope ? scope->services() : nullptr;
}

Navigator *RootScope::navigatorOf(const QWidget *widget)
{
    RootScope *scope = of(widget);
    return scope ? scope->navigator() : nullptr;
}

void RootScope::setLifecycle(AppLifecycle state)
{
    // The member starts empty, which equals no state, so the first report passes.
    if (m_lifecycle == state)
        return;
    m_lifecycle = state;
    emit lifecycleChanged(state);
}
