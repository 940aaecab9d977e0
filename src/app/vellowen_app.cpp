#include "app/vellowen_app.h"

#include "ui/routes.h"

#include "app/router.h"
#include "app/save_failure_notice.h"
#include "base/clock.h"
#include "core/device_voice.h"
#include "core/mode_orientation.h"
#include "theme/app_theme.h"
#include "theme/tokens.h"
#include "ui/after_first_show.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QWindowStateChangeEvent>

namespace {

// Whether the platform's application state takes the application out of
// sight. A window that merely lost the focus (inactive) stays in front of the
// child and keeps counting as in the foreground.
bool appStateIsAway(Qt::ApplicationState state)
{
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

template<class F, class... Args>
void call(const F &fn, Args &&...args)
{
    if (fn)
        fn(std::forward<Args>(args)...);
}

}  // namespace

VellowenApp::VellowenApp(AppBinding binding, QString initialLocation, QWidget *parent)
    : QWidget(parent)
    , m_binding(std::move(binding))
    , m_initialLocation(std::move(initialLocation))
{
    // The host finds the library's root by this name.
    setObjectName(QStringLiteral("root"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    setLocale(QLocale(QLocale::Chinese, QLocale::China));
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        T::theme().apply();

    MediaScope *media = MediaScope::attach(this);
    media->setMaxTextScale(kMaxTextScale);
    media->setFollowWindow(true);

    m_pages = new QWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setGeometry(rect());

    // The router is built once and lives as long as the root.
    m_router = buildRouter(m_binding.routes, this);
    m_router->setHost(m_pages);
    RootScope *scope = RootScope::attach(this);
    scope->setAppState(m_binding.appState);
    if (m_binding.services)
        scope->setServices(m_binding.services());
    scope->setNavigator(m_router);
    // A line asked for while the system voice comes up waits for it as long
    // as the screen that asked for it shows.
    DeviceVoice::setScreenWatch(
        [router = QPointer<Router>(m_router)]() -> QObject * { return router ? router->currentScreen() : nullptr; });
    if (m_binding.appState)
        m_saveNotice = new SaveFailureNotice(m_binding.appState, m_router, this);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_platformAway = appStateIsAway(state);
        updateForeground();
    });
    connect(m_router, &Router::navigated, this, &VellowenApp::syncOrientation);
    if (m_binding.onNotified)
        m_binding.onNotified(m_router, [router = m_router] { router->refresh(); });
    if (m_binding.onCommand)
        m_binding.onCommand(this, [this](const QString &command) { onCommand(command); });

    m_router->start(m_initialLocation);
    runAfterFirstShow(this, [this] {
        watchWindow();
        syncOrientation();
        // Told once, over whatever the first screen is, long enough to be read.
        if (m_binding.startNotice) {
            if (const std::optional<QString> notice = m_binding.startNotice())
                SnackBarQueue::of(this)->show({.text = *notice, .durationMs = kStartNoticeMs});
        }
    });
}

VellowenApp::~VellowenApp()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

std::optional<QString> VellowenApp::activityFor(const QString &path)
{
    if (path.startsWith(Routes::storyArea))
        return std::nullopt;
    if (path.endsWith(QLatin1String("/read")) || path == Routes::listen)
        return QStringLiteral("reading");
    if (path.startsWith(Routes::shelf))
        return QStringLiteral("shelf");
    if (path.startsWith(Routes::collection))
        return QStringLiteral("collection");
    if (path.startsWith(Routes::rest))
        return QStringLiteral("rest");
    if (path.startsWith(Routes::childArea) || path.endsWith(QLatin1String("/done")))
        return QStringLiteral("home");
    if (path.startsWith(Routes::parentArea) || path.startsWith(Routes::gate))
        return QStringLiteral("parent");
    return QStringLiteral("idle");
}

void VellowenApp::syncOrientation()
{
    const QString path = m_router->currentPath();
    applyModeOrientation(path, m_binding.portraitStoryEnabled ? m_binding.portraitStoryEnabled() : true);
    if (const std::optional<QString> activity = activityFor(path))
        call(m_binding.reportActivity, *activity);
}

void VellowenApp::lifecycleChanged(Lifecycle state)
{
    // Screens hear it through the scope (after the root's own handling of a
    // pause, screens stop what they play).
    static_assert(int(Lifecycle::paused) == int(AppLifecycle::paused)
                  && int(Lifecycle::detached) == int(AppLifecycle::detached));
    const auto tellScreens = qScopeGuard([this, state] {
        if (RootScope *scope = RootScope::of(this))
            scope->setLifecycle(AppLifecycle(int(state)));
    });
    call(m_binding.setAppResumed, state == Lifecycle::resumed);
    if (state == Lifecycle::paused) {
        m_pausedAt = Clock::instance().now();
        call(m_binding.stopNarrator);
        call(m_binding.stopPageNarrator);
        call(m_binding.save);
    }
    if (state != Lifecycle::resumed || !m_pausedAt)
        return;
    call(m_binding.retryDraftSync);
    call(m_binding.checkLoginOnResume);
    const qint64 away = m_pausedAt->secsTo(Clock::instance().now());
    const auto &routes = m_binding.routes;
    if (away > kParentAccessPauseLimitSeconds && routes.parentAccessOpen && routes.parentAccessOpen()) {
        call(routes.closeParentAccess);
        m_router->go(Routes::childHome);
    }
    call(m_binding.notifyListeners);
}

void VellowenApp::onCommand(const QString &command)
{
    const QString path = m_router->currentPath();
    if (command == QLatin1String("rest")) {
        // A parent at work is not interrupted; the request stays recorded.
        if (path.startsWith(Routes::parentArea) || path.startsWith(Routes::gate))
            return;
        call(m_binding.stopNarrator);
        m_router->go(Routes::rest);
    } else if (command == QLatin1String("signout")) {
        m_router->go(Routes::login);
    }
}

void VellowenApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pages->setGeometry(rect());
}

void VellowenApp::watchWindow()
{
    QWidget *top = window();
    if (!top || top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool VellowenApp::eventFilter(QObject *watched, QEvent *event)
{
    // Window managers rarely report a hidden application; a minimised or
    // hidden window is the desktop's pause, shown again its resume.
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            m_minimised = m_watchedWindow->isMinimized();
            updateForeground();
            break;
        case QEvent::Hide:
        case QEvent::Show:
            m_windowHidden = !m_watchedWindow->isVisible();
            updateForeground();
            break;
        case QEvent::Close:
            if (m_saveNotice && !m_saveNotice->allowClose()) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VellowenApp::updateForeground()
{
    const bool away = m_platformAway || m_minimised || m_windowHidden;
    if (away == m_away)
        return;
    m_away = away;
    lifecycleChanged(away ? Lifecycle::paused : Lifecycle::resumed);
}
