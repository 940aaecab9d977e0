/*
 * Hosts one screen in a window with its own router, while state and services stay the caller's.
 * Navigation ends on pages without content, and the toast readers collect what the screen raised.
 */
#include "screen_window.h"

#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/snack_bar.h"

#include <QCoreApplication>

namespace {

// The screen name is the path actually visited, so /story/7 is reported as such even when the
// route is a pattern.
RoutePage screenWindowPage(const RouteState &state)
{
    return RoutePage{.screenName = state.location.path(), .create = nullptr};
}

}  // namespace

ScreenWindow::ScreenWindow(AppState *state, Options options)
{
    Router::Config config;
    QStringList routes = options.routes;
    if (routes.isEmpty())
        routes = {QStringLiteral("/:a"), QStringLiteral("/:a/:b"), QStringLiteral("/:a/:b/:c")};
    for (const QString &route : routes)
        config.routes.append({route, screenWindowPage});
    config.initialLocation = options.initial;
    m_router = std::make_unique<Router>(config);
    m_router->start();
    m_host = std::make_unique<QWidget>();
    m_host->resize(options.size);
    MediaScope::attach(m_host.get())->setSize(QSizeF(options.size));
    RootScope *scope = RootScope::attach(m_host.get());
    scope->setAppState(state);
    scope->setNavigator(m_router.get());
    scope->setServices(options.services);
}

ScreenWindow::~ScreenWindow()
{
    // The root scope in the host holds a raw pointer to the router, so the host goes first.
    m_host.reset();
    m_router.reset();
}

// The geometry is set before the host is shown, so the screen's first layout already has the full
// size. Showing the host also shows a child created before it, unless that child was explicitly
// hidden.
void ScreenWindow::place(QWidget *screen)
{
    screen->setGeometry(m_host->rect());
    m_host->show();
    settle();
}

void ScreenWindow::settle(int turns)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

QStringList ScreenWindow::kidToasts() const
{
    QStringList out;
    for (KidToast *toast : OverlayHost::of(m_host.get())->entriesOf<KidToast>())
        out << toast->text();
    return out;
}

QStringList ScreenWindow::adultToasts() const
{
    QStringList out;
    for (SnackBar *bar : m_host->findChildren<SnackBar *>())
        out << bar->props().text;
    if (SnackBarQueue *queue = SnackBarQueue::of(m_host.get()); queue && queue->current())
        out << queue->current()->props().text;
    out.removeDuplicates();
    return out;
}
