/*
 * Lists the active books as cards and keeps them in step with the filter and the application
 * state. The constructor lays out the chips, the empty note and the list; a filter change or a
 * state notification then requests a build. build filters a copy of the books, compares a text key
 * of what the cards show with m_shown, and remakes the cards only when the two differ.
 */
#include "screens/parent/works_screen.h"

#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/work_item.h"
#include "screens/parent/works_filter.h"
#include "ui/routes.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/soft.h"

#include <QVBoxLayout>

WorksScreen::WorksScreen(QWidget *parent)
    : Widget(parent)
    , m_chips(new WorksFilter({.value = all, .onChanged = [this](int i) { setFilter(i); }}))
    , m_empty(new Soft(QStringLiteral("这里还没有作品。")))
    , m_list(new QWidget)
{
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AdultScaffold::kGap);
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("作品管理"),
        .onBack = [this] { parentGo(this, QString(Routes::parentOverview)); },
        .children = {m_chips, m_empty, m_list},
        .tab = QStringLiteral("works"),
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

QString WorksScreen::statusOf(int pageCount, bool draft)
{
    return (draft ? QStringLiteral("草稿 · ") : QStringLiteral("已完成 · ")) + QString::number(pageCount)
           + QStringLiteral(" 页");
}

void WorksScreen::setFilter(int filter)
{
    m_filter = filter;
    requestBuild();
}

// The search is recursive because each item sits inside an AdultCard, not directly in the list.
QList<WorkItem *> WorksScreen::items() const
{
    return m_list->findChildren<WorkItem *>();
}

// Looks the state up on each call and connects to it once, when it differs from the one in
// m_watched. Calling this from build is what starts the rebuilds on notification.
AppState *WorksScreen::state()
{
    AppState *app = parentAppState(this);
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

void WorksScreen::build()
{
    AppState *app = state();
    std::function<QCoro::Task<>()> onRefresh;
    // Pulling to refresh is offered only when the state has an api.
    if (app && app->api())
        onRefresh = [this] { return refresh(); };
    m_scaffold->setProps({
        .title = QStringLiteral("作品管理"),
        .onRefresh = std::move(onRefresh),
        .onBack = [this] { parentGo(this, QString(Routes::parentOverview)); },
        .tab = QStringLiteral("works"),
    });
    m_chips->setProps({.value = m_filter, .onChanged = [this](int i) { setFilter(i); }});

    QList<BookPtr> books = app ? app->myBooks() : QList<BookPtr>{};
    // Works on the screen's own list, so removing entries leaves the state's books alone. Finished
    // means any life other than draft.
    if (m_filter == finished)
        books.removeIf([](const BookPtr &b) { return b->life == BookLifecycle::draft; });
    else if (m_filter == drafts)
        books.removeIf([](const BookPtr &b) { return b->life != BookLifecycle::draft; });
    m_empty->setVisible(books.isEmpty());

    QString shown;
    // The key must cover whatever a card displays, or a change to it would leave old cards
    // standing. Separators keep neighbouring fields apart, so "ab" + "c" differs from "a" + "bc".
    // Switching filters between equal results gives the same key and keeps the cards.
    for (const BookPtr &book : books) {
        shown += book->id + u'\x1f' + book->title + u'\x1f' + book->coverAsset() + u'\x1f'
                 + QString::number(book->pages.size()) + u'\x1f' + QString::number(int(book->life)) + u'\x1e';
    }
    m_list->setVisible(!books.isEmpty());
    // Cards are made again only when what they show changed (keeps focus and scroll).
    if (shown == m_shown)
        return;
    m_shown = shown;
    auto *column = static_cast<QVBoxLayout *>(m_list->layout());
    // Direct children only, so a card nested deeper is not deleted a second time after its parent.
    // Deleting at once also keeps old items out of items().
    for (AdultCard *card : m_list->findChildren<AdultCard *>(Qt::FindDirectChildrenOnly)) {
        column->removeWidget(card);
        delete card;
    }
    for (const BookPtr &book : books) {
        const bool draft = book->life == BookLifecycle::draft;
        const QString detail = Routes::work(book->id);
        auto *item = new WorkItem({
            .book = book,
            .showQuote = false,
            .onTap = [this, detail] { parentGo(this, detail); },
            .status = statusOf(int(book->pages.size()), draft),
        });
        column->addWidget(new AdultCard({.children = {item}}));
    }
}

QCoro::Task<> WorksScreen::refresh()
{
    AppState *app = state();
    if (!app)
        co_return;
    auto refreshing = parentRefresh(app->refreshBooks());
    co_await std::move(refreshing);
}
