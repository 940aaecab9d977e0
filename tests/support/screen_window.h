#pragma once

#include "app/router.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class AppState;
class Services;

// A top-level window for one screen under test: the root scope offers the
// state, the services (when given) and a router whose locations are empty
// pages, so a test reads where the screen went from the router. Let it go
// before the state and the services.
//
//     AppFixture app({.demonstration = true});
//     QVERIFY(app.load());
//     ScreenWindow window(app.state.get(), {.routes = {"/gate", "/child/home"}, .initial = "/gate"});
//     auto *gate = window.show(new GateScreen(props, window.host()));
//     QCOMPARE(window.router()->currentPath(), QStringLiteral("/child/home"));
class ScreenWindow
{
public:
    struct Options
    {
        // The locations the router knows (patterns such as "/story/:draftId");
        // none: every location of one to three segments.
        QStringList routes;
        QString initial;
        QSize size{1024, 768};
        Services *services = nullptr;
    };

    ScreenWindow(AppState *state, Options options);
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow &) = delete;
    ScreenWindow &operator=(const ScreenWindow &) = delete;

    // Fills the window with the screen (a child of host()), shows the window
    // and lets the first build run.
    template<class S>
    S *show(S *screen)
    {
        place(screen);
        screen->ensureBuilt();
        return screen;
    }
    // Lets posted events and builds run (a few turns, no clock).
    static void settle(int turns = 8);

    // The texts of the child-side toasts up now, in order.
    [[nodiscard]] QStringList kidToasts() const;
    // The texts of the parent-area toasts shown or waiting, each once.
    [[nodiscard]] QStringList adultToasts() const;

    [[nodiscard]] QWidget *host() const { return m_host.get(); }
    [[nodiscard]] Router *router() const { return m_router.get(); }

private:
    void place(QWidget *screen);

    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_host;
};
