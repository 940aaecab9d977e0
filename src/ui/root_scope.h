#pragma once

#include <QObject>
#include <QPointer>

#include "ui/app_lifecycle.h"

#include <optional>

class AppState;
class Services;
class Navigator;
class QWidget;

// What the root widget places above every screen: the application state, the
// story services and navigation (the router, seen through Navigator). A scope is a child object of the widget it
// covers (the root widget, or a test's host widget); of() walks up the
// widget parents to the nearest one. Screens the router builds may take
// these by constructor instead. The scope owns none of them.
class RootScope : public QObject
{
    Q_OBJECT
public:
    // The scope attached to `root` (created on first call, owned by it).
    static RootScope *attach(QWidget *root);
    [[nodiscard]] static RootScope *of(const QWidget *widget);

    // Shortcuts; nullptr when there is no scope or it holds none.
    [[nodiscard]] static AppState *appStateOf(const QWidget *widget);
    [[nodiscard]] static Services *servicesOf(const QWidget *widget);
    [[nodiscard]] static Navigator *navigatorOf(const QWidget *widget);

    [[nodiscard]] AppState *appState() const { return m_appState; }
    [[nodiscard]] Services *services() const { return m_services; }
    [[nodiscard]] Navigator *navigator() const { return m_navigator; }
    void setAppState(AppState *state) { m_appState = state; }
    void setServices(Services *services) { m_services = services; }
    void setNavigator(Navigator *navigator) { m_navigator = navigator; }

    // The application's latest lifecycle state (none before the first
    // report); the root widget reports every change.
    [[nodiscard]] std::optional<AppLifecycle> lifecycle() const { return m_lifecycle; }
    void setLifecycle(AppLifecycle state);

signals:
    void lifecycleChanged(AppLifecycle state);

private:
    explicit RootScope(QWidget *root);

    AppState *m_appState = nullptr;
    Services *m_services = nullptr;
    Navigator *m_navigator = nullptr;
    std::optional<AppLifecycle> m_lifecycle;
};
