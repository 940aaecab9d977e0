/*
 * Drives the account closing page, where build() derives both buttons from two facts: whether the
 * application state holds a fresh PIN check, and whether a closing is running. state() hooks the
 * page to the application's notifications, so a check that arrives or goes leads to a rebuild.
 * confirm() launches closeNow() under the task guard, and the guard's busy callback keeps
 * m_closing in step with the run.
 */
#include "screens/parent/account_close_screen.h"

#include "core/local_media.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/para.h"

#include <QVBoxLayout>

// The buttons start without actions and get them in build(). The scaffold is made in the body
// because it takes both buttons as children, and m_scaffold is declared before them, so in the
// initialiser list it would read them unset.
AccountCloseScreen::AccountCloseScreen(QWidget *parent)
    : Widget(parent)
    , m_main(new AdultButton({.label = QStringLiteral("重新验证家长身份"), .kind = AdultButtonKind::primary}))
    , m_cancel(new AdultButton({.label = QStringLiteral("取消"), .kind = AdultButtonKind::outline}))
{
    auto *card = new AdultCard(
        {.children = {
             new H3(QStringLiteral("申请注销账号")),
             new Para(QStringLiteral(
                 "将按已公示的保留政策处理本家庭的档案、作品、录音和账号数据。提交前需要再次验证家长身份。"))}});
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("注销账号"),
        .onBack = [this] { parentGo(this, QString(Routes::privacy)); },
        .children = {card, m_main, m_cancel},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

QString AccountCloseScreen::reverifyLocation()
{
    return RouteLocation::build(QString(Routes::gate), {{QStringLiteral("destination"), QStringLiteral("reverify")},
                                                        {QStringLiteral("then"), QString(Routes::accountClose)}});
}

AppState *AccountCloseScreen::state()
{
    AppState *app = parentAppState(this);
    // m_watched remembers which state is connected. Without it each build would add another
    // connection, and one notification would request several builds.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

void AccountCloseScreen::build()
{
    AppState *app = state();
    const bool verified = app && app->reverified();
    // m_closing counts here because closeNow() uses up the check at its start: by the check alone,
    // the button would turn back into the PIN request in the middle of the closing.
    if (verified || m_closing) {
        std::function<void()> onTap;
        if (!m_closing)
            onTap = [this] { confirm(); };
        m_main->setProps({.label = QStringLiteral("确认注销账号"), .kind = AdultButtonKind::danger, .onTap = onTap});
    } else {
        m_main->setProps({.label = QStringLiteral("重新验证家长身份"),
                          .kind = AdultButtonKind::primary,
                          .onTap = [this] { parentGo(this, reverifyLocation()); }});
    }
    std::function<void()> onCancel;
    if (!m_closing)
        onCancel = [this] { parentGo(this, QString(Routes::privacy)); };
    m_cancel->setProps({.label = QStringLiteral("取消"), .kind = AdultButtonKind::outline, .onTap = onCancel});
}

void AccountCloseScreen::confirm()
{
    if (m_closing)
        return;
    TaskGuard::launch(this, closeNow(), {.toast = ToastStyle::adult, .busy = [this](bool busy) {
                                             m_closing = busy;
                                             requestBuild();
                                         }});
}

QCoro::Task<> AccountCloseScreen::closeNow()
{
    QPointer<AccountCloseScreen> self(this);
    AppState *app = state();
    // The check is used up by this attempt, whatever its outcome.
    if (!app || !app->takeReverification()) {
        requestBuild();
        co_return;
    }
    // A refusal leaves the coroutine here as an exception, so the local media stay and the page
    // does not navigate.
    auto closing = app->closeAccount();
    co_await std::move(closing);
    // The sign-out may already have replaced this page: what follows must
    // not need it.
    auto forgetting = LocalMedia::clear();
    co_await std::move(forgetting);
    if (self)
        parentGo(self, QString(Routes::login));
}
