/*
 * Lists the active child's recorded pages as tappable rows, each leading to that recording's
 * delete confirmation. The constructor lays out the fixed parts once; after that each notification
 * from the application state asks for a build. build() works out the rows afresh and also joins
 * their contents into one string, which it compares with the string behind the rows on screen.
 * Only a difference replaces the row group, so unrelated notifications leave the widgets alone.
 */
#include "screens/parent/recordings_screen.h"

#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/row_group.h"
#include "widgets/soft.h"

#include <QVBoxLayout>

namespace {

QString recordingsNote(const AppState *state)
{
    // Without a state or an active child the name is left out and the sentence starts at "的".
    const Child *child = state ? state->activeChild() : nullptr;
    return (child ? child->nickname : QString()) + QStringLiteral("的原始录音。删除某一段录音会保留绘本插画和文字。");
}

}  // namespace

RecordingsScreen::RecordingsScreen(QWidget *parent)
    : Widget(parent)
    // Made with its text: a text first set later is not always laid out anew.
    , m_note(new Soft(recordingsNote(parentAppState(this))))
    , m_holder(new QWidget)
{
    auto *holder = new QVBoxLayout(m_holder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_empty = new AdultCard({.children = {new Soft(QStringLiteral("没有保存的录音。"))}});
    holder->addWidget(m_empty);
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("管理孩子录音"),
        .onBack = [this] { parentGo(this, QString(Routes::privacy)); },
        .children = {m_note, m_holder},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

QString RecordingsScreen::rowTitle(const Book &book, const StoryPage &page)
{
    const QString title = book.title.isEmpty() ? QStringLiteral("草稿") : book.title;
    return title + QStringLiteral(" · 第 ") + QString::number(page.index) + QStringLiteral(" 页");
}

QString RecordingsScreen::rowSubtitle(int seconds)
{
    // A negative length counts as zero. Minutes are not capped at an hour: 75 gives 01:15 and 3725
    // gives 62:05.
    const int whole = std::max(0, seconds);
    return QStringLiteral("%1:%2 · 删除这段录音")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingsScreen::deleteLocation(const QString &bookId, const QString &pageId)
{
    // The return path travels as a query value, so it is encoded as a single component.
    return Routes::recordingDelete(bookId, pageId) + QStringLiteral("?back=")
           + RouteLocation::encodeComponent(QString(Routes::recordings));
}

AppState *RecordingsScreen::state()
{
    AppState *app = parentAppState(this);
    // build() comes through here on every pass. Without this check each pass would add another
    // connection, and one notification would then ask for several builds.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

void RecordingsScreen::build()
{
    AppState *app = state();
    m_note->setText(recordingsNote(app));

    QList<ParentRow::Props> rows;
    QString shown;
    const QList<BookPtr> books = app ? app->myBooks() : QList<BookPtr>{};
    for (const BookPtr &book : books) {
        for (const StoryPage &page : book->pages) {
            if (!page.rec)
                continue;
            const QString title = rowTitle(*book, page);
            const QString subtitle = rowSubtitle(page.recSec);
            const QString location = deleteLocation(book->id, page.id);
            // The lambda keeps its own copy of the location, because the loop's strings are gone
            // by the time a row is tapped.
            rows << ParentRow::Props{.title = title, .subtitle = subtitle, .onTap = [this, location] {
                                         parentGo(this, location);
                                     }};
            // The control characters U+001F between fields and U+001E between rows keep
            // neighbouring texts from running together, so "ab" + "c" and "a" + "bc" compare as
            // different.
            shown += location + u'\x1f' + title + u'\x1f' + subtitle + u'\x1e';
        }
    }
    // The list is made again only when what it shows changed.
    if (m_built && shown == m_shown)
        return;
    // Needed for a first build without recordings: its string is empty, just like the initial
    // m_shown, yet the empty card's visibility still has to be set.
    m_built = true;
    m_shown = shown;
    // Deleting the widget also takes it out of the holder's layout. The pointer is cleared at once
    // because rows() hands it out, with null meaning an empty list.
    delete m_rows;
    m_rows = nullptr;
    m_empty->setVisible(rows.isEmpty());
    if (!rows.isEmpty()) {
        m_rows = new RowGroup({.rows = rows});
        m_holder->layout()->addWidget(m_rows);
    }
}
