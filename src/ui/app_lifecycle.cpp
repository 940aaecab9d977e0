/*
 * Keeps a widget's watch tied to the RootScope above it and forwards that scope's lifecycle
 * changes to a callback. The event filter repeats the lookup whenever the widget is reparented or
 * shown, as its scope may differ by then.
 */
#include "ui/app_lifecycle.h"

#include "ui/root_scope.h"

#include <QEvent>
#include <QWidget>

AppLifecycleWatch::AppLifecycleWatch(QWidget *widget, std::function<void(AppLifecycle)> onChange)
    : QObject(widget)
    , m_widget(widget)
    , m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    connectScope();
}

std::optional<AppLifecycle> AppLifecycleWatch::latest() const
{
    const RootScope *scope = RootScope::of(m_widget);
    return scope ? scope->lifecycle() : std::nullopt;
}

bool AppLifecycleWatch::inForeground() const
{
    const std::optional<AppLifecycle> state = latest();
    return !state || *state == AppLifecycle::resumed;
}

bool AppLifecycleWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        connectScope();
    return QObject::eventFilter(watched, event);
}

void AppLifecycleWatch::connectScope()
{
    RootScope *scope = RootScope::of(m_widget);
    // Repeated shows under the same scope stop here; connecting again would call m_onChange twice
    // per change.
    if (scope == m_scope)
        return;
    // Drops the link to the former scope, so only the current one reports.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (scope)
        connect(scope, &RootScope::lifecycleChanged, this, [this](AppLifecycle state) {
            if (m_onChange)
                m_onChange(state);
        });
}
