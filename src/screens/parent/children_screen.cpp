/*
 * Lists the children held by the application state and leads to their editors or to the page for a
 * new one. state() connects the page to the state's notifications, and build() then recomputes
 * everything from the current list. Because notifications can come for other reasons, build()
 * compares a text key of the rows with the last one and keeps the row widgets when it is equal.
 */
#include "screens/parent/children_screen.h"

#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/routes.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/row_group.h"
#include "widgets/soft.h"

#include <QVBoxLayout>

ChildrenScreen::ChildrenScreen(QWidget *parent)
    : Widget(parent)
    , m_rowsHolder(new QWidget)
    , m_add(new AdultButton({.label = QStringLiteral("添加孩子"), .kind = AdultButtonKind::primary}))
    , m_count(new Soft(QString()))
{
    auto *holder = new QVBoxLayout(m_rowsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("孩子"),
        .onBack = [this] { parentGo(this, QString(Routes::parentOverview)); },
        .children = {m_rowsHolder, m_add, m_count,
                     new AdultCard(
                         {.children = {new H3(QStringLiteral("家人声音")), new Soft(QStringLiteral("后续开放"))}})},
        .tab = QStringLiteral("children"),
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

AppState *ChildrenScreen::state()
{
    AppState *app = parentAppState(this);
    // Connects once per state, since build() comes through here every time.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

void ChildrenScreen::build()
{
    AppState *app = state();
    // Without a state the page shows no rows and a count of 0.
    const QList<Child> children = app ? app->children() : QList<Child>{};
    QList<ParentRow::Props> rows;
    QString shown;
    for (const Child &child : children) {
        const QString mode = child.age == AgeBucket::younger ? QStringLiteral("3–5 岁模式")
                                                             : QStringLiteral("6–8 岁模式");
        // The exact age is optional: a child of 4 in the younger group reads "4 岁 · 3–5 岁模式", and
        // one without years reads just "3–5 岁模式".
        const QString subtitle = (child.years ? QString::number(*child.years) + QStringLiteral(" 岁 · ") : QString())
                                 + mode;
        const QString location = Routes::childEdit(child.id);
        rows << ParentRow::Props{.title = child.nickname, .subtitle = subtitle, .onTap = [this, location] {
                                     parentGo(this, location);
                                 }};
        // The key holds what a row shows and the id its tap uses. The separators keep neighbouring
        // fields apart, so "ab" + "c" and "a" + "bc" give different keys. Anything new that a row
        // shows must be added here, or its changes will not appear.
        shown += child.id + u'\x1f' + child.nickname + u'\x1f' + subtitle + u'\x1e';
    }
    // The rows are made again only when what they show changed.
    if (!m_rows || shown != m_shown) {
        m_shown = shown;
        // Deleting the old group also takes it out of the holder's layout. The holder itself
        // stays, which keeps the rows above the add button.
        delete m_rows;
        m_rows = new RowGroup({.rows = rows});
        m_rowsHolder->layout()->addWidget(m_rows);
    }
    const int count = int(children.size());
    std::function<void()> onAdd;
    // At the limit the button stays on the page but has no action.
    if (count < kMaxChildren)
        onAdd = [this] { parentGo(this, QString(Routes::childNew)); };
    m_add->setProps({.label = QStringLiteral("添加孩子"), .kind = AdultButtonKind::primary, .onTap = std::move(onAdd)});
    m_count->setText(QStringLiteral("已添加 ") + QString::number(count) + QStringLiteral(" / ")
                     + QString::number(kMaxChildren) + QStringLiteral(" 位孩子。"));
}
