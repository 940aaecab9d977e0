#include "screens/parent/about_screen.h"

#include "data/app_state.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/details.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/row_group.h"

#include <QVBoxLayout>

AboutScreen::AboutScreen(QWidget *parent)
    : Widget(parent)
{
    // Read once: the page does not follow later changes of the state.
    AppState *state = RootScope::appStateOf(this);
    const std::optional<QString> filing = state ? state->config().appFilingNumber() : std::nullopt;
    m_details = new Details({.rows = {{QStringLiteral("App 备案号"), filingText(filing)}}});
    auto *card = new AdultCard(
        {.children = {new H3(QStringLiteral("Pelloria")), new Para(QStringLiteral("睡前故事屋 · V1")), m_details}});
    QList<QWidget *> children{card};
    if (state && state->parentAccess()) {
        m_links = new RowGroup(
            {.rows = {
                 {.title = QStringLiteral("隐私与 AI 说明"), .onTap = [this] { go(QString(Routes::privacy)); }},
                 {.title = QStringLiteral("举报 / 反馈"),
                  .onTap = [this] { go(QString(Routes::report)); },
                  .icon = KI::flag},
             }});
        children << m_links;
    }
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("关于Pelloria"),
        .onBack = [this] { back(); },
        .children = children,
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

QString AboutScreen::filingText(const std::optional<QString> &configured)
{
    return configured ? *configured : QStringLiteral("待填正式备案号");
}

void AboutScreen::back()
{
    Navigator *router = RootScope::navigatorOf(this);
    if (!router)
        return;
    if (router->canPop()) {
        router->pop();
        return;
    }
    // Opened on its own: the privacy page while parent access is open; once
    // it has closed, the child's home for a signed-in family (the sign-in
    // page would stand before a family already in, with no way home); the
    // sign-in page only when nobody is signed in.
    AppState *state = RootScope::appStateOf(this);
    if (state && state->parentAccess())
        go(QString(Routes::privacy));
    else if (state && state->signedIn())
        go(QString(Routes::childHome));
    else
        go(QString(Routes::login));
}

void AboutScreen::go(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}
