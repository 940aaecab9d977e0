// The parent area as a parent reaches it: from the child's home through the
// gate's PIN pad, in demonstration mode on the fake clock, pressing controls by
// their accessible names.
#include "demo_window.h"

#include "screens/child/home_parts.h"
#include "screens/child/home_screen.h"
#include "screens/child/shelf_screen.h"
#include "screens/parent/work_item.h"
#include "screens/parent/works_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"

#include <QInputMethodEvent>
#include <QTest>

#include <functional>
#include <memory>

namespace tst_parent_journey {

namespace {

// A parent with the PIN 2580; the child 小米 with one finished book and one draft.
struct ParentDemoApp : DemoWindow
{
    // The PIN given here must match the digits pressed in throughTheGate(). One book is completed
    // and the other left a draft, so each filter of the works page has exactly one match.
    ParentDemoApp()
        : DemoWindow(QStringLiteral("2580"))
    {
        state->markMicCoachDone();
        finished = state->createDraft(false);
        finished->pages.append(StoryPage{.id = QStringLiteral("f1"), .text = QStringLiteral("小船开到了月亮上。")});
        // The same object goes from draft to finished, so the pointer and its id stay usable
        // throughout the tests.
        state->completeBook(finished, QStringLiteral("月亮船"));
        draft = state->createDraft(false);
        draft->pages.append(StoryPage{.id = QStringLiteral("d1"), .text = QStringLiteral("小熊去散步。")});
    }
    // Home, the parent entry, the PIN on the gate's pad.
    bool throughTheGate()
    {
        // Failures are returned, not asserted, because QVERIFY leaves its function with a plain
        // return, which a bool function cannot do. Callers wrap the call in QVERIFY. The screen
        // shown must offer the parent entry, as the child's home does.
        if (!press(QStringLiteral("家长入口")) || !at(QStringLiteral("/gate")))
            return false;
        for (const QChar digit : QStringLiteral("2580")) {
            if (!press(QString(digit)))
                return false;
        }
        // The fourth digit opens the parent area without a confirming key.
        return at(QStringLiteral("/parent/overview"));
    }

    // Kept by the test so that a deleted book can still be looked for afterwards.
    BookPtr finished;
    BookPtr draft;
};

// Chinese comes through the input method: one committed string.
void typeCommitted(QWidget *editor, const QString &text)
{
    editor->setFocus(Qt::OtherFocusReason);
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QCoreApplication::sendEvent(editor, &event);
}

// The ids are sorted so that comparisons do not depend on the order of the rows.
QStringList workIds(const WorksScreen *works)
{
    QStringList ids;
    for (const WorkItem *item : works->items()) {
        // Visibility is judged relative to the works screen, so items hidden by the filter are
        // left out whether or not the window itself is showing.
        if (item->isVisibleTo(works))
            ids << item->props().book->id;
    }
    ids.sort();
    return ids;
}

}  // namespace

// Each test builds its own ParentDemoApp, so a book or child deleted in one is untouched in the
// other.
class TestParentJourney : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void worksFilterAndDeleteABook()
    {
        ParentDemoApp app;
        app.open(QStringLiteral("/child/home"));
        QVERIFY(app.throughTheGate());

        // The works tab, its filter.
        QVERIFY(app.press(QStringLiteral("作品")));
        QVERIFY(app.at(QStringLiteral("/parent/works")));
        auto *works = app.screen<WorksScreen>();
        QVERIFY(works);
        // Sorted like the result of workIds(), since the order of the two ids is not known.
        QStringList both{app.finished->id, app.draft->id};
        both.sort();
        QCOMPARE(workIds(works), both);
        QVERIFY(app.press(QStringLiteral("草稿")));
        QCOMPARE(workIds(works), QStringList{app.draft->id});
        QVERIFY(app.press(QStringLiteral("已完成")));
        QCOMPARE(workIds(works), QStringList{app.finished->id});

        // The book's page, its delete row, the confirmation.
        const QString id = app.finished->id;
        // items() also holds rows the filter has hidden, so the book is picked by id and its tap
        // handler called directly.
        for (WorkItem *item : works->items()) {
            if (item->props().book->id == id)
                item->props().onTap();
        }
        QVERIFY(app.at(QStringLiteral("/parent/works/") + id));
        QVERIFY(app.press(QStringLiteral("删除这本书，需要确认")));
        QVERIFY(app.at(QStringLiteral("/parent/works/") + id + QStringLiteral("/delete")));
        QVERIFY(app.press(QStringLiteral("确认删除作品")));
        QVERIFY(app.at(QStringLiteral("/parent/works")));
        QVERIFY(!app.state->bookById(id));
        // The screen is looked up again, since the earlier pointer may belong to a page that has
        // gone. The filter was last set to finished books, yet the draft is expected here, so the
        // list must come back without that filter.
        works = app.screen<WorksScreen>();
        QVERIFY(works);
        QCOMPARE(workIds(works), QStringList{app.draft->id});

        // Gone from the shelf as well.
        app.root->router()->go(QStringLiteral("/child/shelf"));
        QVERIFY(app.at(QStringLiteral("/child/shelf")));
        // The path can change before the screen is there, so the shelf itself is awaited before
        // its contents are judged.
        QVERIFY(app.advanceUntil([&] { return app.screen<ShelfScreen>() != nullptr; }));
        QVERIFY(!app.state->finishedBooks().contains(app.finished));
        QVERIFY(!Semantics::find(app.root.get(), QStringLiteral("月亮船")));
    }

    void addAChildThenHomePicksThenDelete()
    {
        ParentDemoApp app;
        app.open(QStringLiteral("/child/home"));
        auto *home = app.screen<HomeScreen>();
        QVERIFY(home);
        // With a single child there is nothing to choose; the same check closes the test after the
        // second child is deleted.
        QVERIFY(!HomeScreen::canPickChild(*app.state));
        QVERIFY(app.throughTheGate());

        QVERIFY(app.press(QStringLiteral("孩子")));
        QVERIFY(app.at(QStringLiteral("/parent/children")));
        QVERIFY(app.press(QStringLiteral("添加孩子")));
        QVERIFY(app.at(QStringLiteral("/parent/children/new")));
        QWidget *name = Semantics::find(app.root.get(), QStringLiteral("孩子昵称"));
        QVERIFY(name);
        typeCommitted(name, QStringLiteral("小雨"));
        // Lets the typed name be processed before it is saved.
        app.settle();
        QVERIFY(app.press(QStringLiteral("保存")));
        QVERIFY(app.at(QStringLiteral("/parent/children")));
        QCOMPARE(app.state->children().size(), 2);
        // A new child is added at the end of the list. Its id is needed for the paths of its own
        // page and the delete page.
        const QString added = app.state->children().last().id;

        // Home: the child chip now opens the picker.
        app.root->router()->go(QStringLiteral("/child/home"));
        QVERIFY(app.at(QStringLiteral("/child/home")));
        home = app.screen<HomeScreen>();
        QVERIFY(home);
        // Activation is retried until the chip accepts it; only then is the opening of the picker
        // awaited.
        QVERIFY(app.advanceUntil([&] { return Semantics::activate(home->childChoice()); }));
        QVERIFY(app.advanceUntil([&] { return home->pickerOpen(); }));

        // The picker closes with Escape; through the gate again, and the second child goes.
        QTest::keyClick(app.root->window()->focusWidget() ? app.root->window()->focusWidget() : app.root.get(),
                        Qt::Key_Escape);
        // Escape went to the focused widget, or to the root when nothing had the focus. The picker
        // has to be closed before the parent entry behind it is pressed.
        QVERIFY(app.advanceUntil([&] { return !home->pickerOpen(); }));
        QVERIFY(app.throughTheGate());
        QVERIFY(app.press(QStringLiteral("孩子")));
        QVERIFY(app.at(QStringLiteral("/parent/children")));
        // Only a name was entered, so the age and mode in this label are the ones a new profile
        // starts with.
        QVERIFY(app.press(QStringLiteral("小雨，5 岁 · 3–5 岁模式")));
        QVERIFY(app.at(QStringLiteral("/parent/children/") + added));
        QVERIFY(app.press(QStringLiteral("删除孩子档案")));
        QVERIFY(app.at(QStringLiteral("/parent/children/") + added + QStringLiteral("/delete")));
        QVERIFY(app.press(QStringLiteral("确认删除档案")));
        QVERIFY(app.at(QStringLiteral("/parent/children")));
        QCOMPARE(app.state->children().size(), 1);
        QVERIFY(!HomeScreen::canPickChild(*app.state));
    }
};

PELLORIA_TEST(TestParentJourney)

}  // namespace tst_parent_journey

#include "tst_parent_journey.moc"
