// The parent settings and the children pages, in demonstration mode and
// against the fake family backend: every control writes and saves at once,
// a save that fails or never hears back keeps the choice on the screen and
// says so, two quick changes reach the server in
// order, the quiet-hours picker, the three-children limit, the edit copy that
// is committed only when saved, and deleting a child.
#include "screens/parent/child_edit_screen.h"
#include "screens/parent/children_screen.h"
#include "screens/parent/confirm.h"
#include "screens/parent/delete_child_screen.h"
#include "screens/parent/settings_screen.h"
#include "screens/parent/time_picker.h"

#include "data/api.h"
#include "keyboard_walk.h"
#include "parent_area_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/bottom_sheet.h"
#include "ui/delayed_busy.h"
#include "ui/semantics.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/avatar_options.h"
#include "widgets/row_group.h"
#include "widgets/select_row.h"
#include "widgets/setting_toggle.h"
#include "widgets/soft.h"
#include "window_composition.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

namespace tst_parent_settings {

namespace {

// Calls the handler straight from the button's props, with no mouse event. A button without a
// handler is a disabled one, so pressing it fails the test. QVERIFY returns from this helper
// alone: the calling test goes on with the failure recorded.
void press(AdultButton *button)
{
    // A copy, so the handler stays alive even if running it rebuilds the button and replaces its
    // props.
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// Reports the opposite of the value the switch was last given. After an earlier change the page
// has to be rebuilt first, or the same value would be reported again.
void flip(SettingToggle *toggle)
{
    toggle->props().onChanged(!toggle->props().value);
}

// Leaves the age in years unset, which is why the children page shows such a child with its mode
// alone, "3–5 岁模式", while the demo child has "7 岁 · " in front.
Child extraChild(const QString &id, const QString &name)
{
    Child child;
    child.id = id;
    child.nickname = name;
    child.avatar = QStringLiteral("🐰");
    return child;
}

}  // namespace

// Demonstration mode serves the tests that look at state and screen; the signed-in ones also check
// what reached the fake server. Changes go through the controls' own callbacks, then a settle and
// a rebuild let the page catch up before it is read. The Q_OBJECT class sits in a source file, so
// the moc include at the end is needed for it to link.
class TestParentSettings : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and dropped in cleanup(), which Qt Test also runs around every data row,
    // so requests, toasts and state do not leak from one case into the next.
    std::unique_ptr<ParentAreaFixture> f;

    // Builds the page before handing it out, so a test can use its rows and switches at once. The
    // page is created with the fixture's host as parent, and the tests do not delete it.
    SettingsScreen *settings()
    {
        auto *page = f->show(new SettingsScreen(f->host()));
        page->ensureBuilt();
        return page;
    }

    // The settings saves in the server's log, oldest first. Tests that count from a certain moment
    // clear the log there.
    QList<FakeRequest> puts() { return f->server().requestsTo("PUT", QStringLiteral("/settings")); }

    // Opens the start time's picker when start is true, otherwise the end time's. The task stays
    // unfinished while the sheet is open, so it is handed back through running: the caller closes
    // the sheet, then waits for the task. Calling again replaces the earlier task, which should
    // have ended by then.
    TimePicker *openPicker(SettingsScreen *page, bool start, std::unique_ptr<RunningTask> &running)
    {
        running = std::make_unique<RunningTask>(page->pickTime(start));
        // The extra 50 ms carries the clock past the end of the entrance animation.
        f->advance(BottomSheet::kEnterMs + 50);
        // An earlier sheet may still wait for its deletion: the one on show.
        for (TimePicker *picker : f->host()->findChildren<TimePicker *>()) {
            if (picker->isVisible())
                return picker;
        }
        // QVERIFY cannot be used in a function that returns a value, so a missing picker is
        // reported as null and the caller checks it.
        return nullptr;
    }

private slots:
    void init() { f = std::make_unique<ParentAreaFixture>(); }
    void cleanup() { f.reset(); }

    // ---- settings

    void settingsShowAndSaveInDemo()
    {
        f->startDemo();
        auto *page = settings();
        QCOMPARE(page->limitRow()->currentIndex(), 1);
        QCOMPARE(page->quietToggle()->props().subtitle, QStringLiteral("21:00–07:00"));
        QCOMPARE(page->startField()->props().value, QStringLiteral("21:00"));
        QVERIFY(!page->extensionNote()->isVisible());
        QCOMPARE(page->links()->rows().size(), 4);
        f->advance(300);  // the switches slide to their values
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.settings"));
        QVERIFY_KEYBOARD(f->host());

        // The first option is 15 minutes. Settling lets the state's notification through, and
        // ensureBuilt() then applies the rebuild it asked for; the later steps repeat this pair
        // for the same reason.
        page->limitRow()->choose(0);
        f->settle();
        page->ensureBuilt();
        QCOMPARE(f->state()->settings().limit, 15);
        QCOMPARE(page->limitRow()->currentIndex(), 0);

        // Pictures follow the chapters down, in the same save.
        f->state()->settings().listen = f->state()->settings().listen.copyWith(std::nullopt, std::nullopt, 6, 5);
        // Writing into the settings directly tells nobody, so the notification has to be sent by
        // hand before the page can follow.
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        // Both counts stand above 3 at this point, at 6 and 5. Choosing 3 chapters has to bring
        // the pictures down to 3 as well, and the pictures row is left with three options.
        page->chaptersRow()->choose(1);  // 3 chapters
        f->settle();
        page->ensureBuilt();
        QCOMPARE(f->state()->settings().listen.chapters, 3);
        QCOMPARE(f->state()->settings().listen.images, 3);
        QCOMPARE(page->imagesRow()->props().options.size(), 3);

        flip(page->listenToggle());
        f->settle();
        page->ensureBuilt();
        QVERIFY(f->state()->settings().listen.enabled);
        QVERIFY(page->listenToggle()->props().value);

        // A limit set elsewhere shows no choice.
        f->state()->settings().limit = 20;
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->limitRow()->currentIndex(), -1);

        // The extension note lasts as long as the extension.
        f->state()->grantExtension();
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        QVERIFY(page->extensionNote()->isVisible());
        QVERIFY(page->extensionNote()->text().startsWith(QStringLiteral("今日已临时延长 ")));

        // Index 3 is the last of the four links counted at the start of the test.
        page->links()->rows().at(3)->props().onTap();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/report"));
    }

    void quietHoursPicker()
    {
        // Signed in, because the test has to see which saves reach the server.
        f->startSignedIn();
        auto *page = settings();
        f->server().clearLog();

        std::unique_ptr<RunningTask> running;
        TimePicker *picker = openPicker(page, true, running);
        QVERIFY(picker);
        QCOMPARE(picker->value(), QTime(21, 0));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.settings.time-picker"));
        QVERIFY_KEYBOARD(f->host());
        // The picker is a direct child of its sheet. Dismissing the sheet is the way out without a
        // choice, so the task ends with no time to save.
        qobject_cast<BottomSheet *>(picker->parentWidget())->dismiss();
        f->advance(BottomSheet::kExitMs + 50);
        // The task must have ended before the log is read; an empty log while it still ran would
        // prove nothing.
        QVERIFY(running->wait());
        QVERIFY(puts().isEmpty());  // cancelled: nothing sent
        QCOMPARE(f->state()->settings().qs, QStringLiteral("21:00"));

        // The first task has ended, so its holder can be reused for the end time.
        picker = openPicker(page, false, running);
        QVERIFY(picker);
        // The hour is chosen through the accessibility action, the minutes are then set directly,
        // and done() hands 07:05 to the waiting task.
        Semantics::activate(picker->hours()->target(7));
        QCOMPARE(picker->value(), QTime(7, 0));
        picker->setValue(QTime(7, 5));
        picker->done();
        f->advance(BottomSheet::kExitMs + 50);
        QVERIFY(running->wait());
        // The request leaves asynchronously, hence the polling. Exactly one save is expected,
        // since the cancelled round sent none.
        QTRY_COMPARE(puts().size(), 1);
        QCOMPARE(puts().first().json().toObject().value(QLatin1String("quietEnd")).toString(), QStringLiteral("07:05"));
        QTRY_COMPARE(f->state()->settings().qe, QStringLiteral("07:05"));
        // The page redraws from the state's notification, which may still be queued.
        QTRY_COMPARE((page->ensureBuilt(), page->endField()->props().value), QStringLiteral("07:05"));
        QCOMPARE(page->quietToggle()->props().subtitle, QStringLiteral("21:00–07:05"));
    }

    // Nothing is undone when a save fails: the server may have kept a change
    // whose answer never came. The parent is told, and the choice stands.
    void aFailedSaveKeepsTheChoice_data()
    {
        // The two rows differ in what the server knows: a refusal is an answer, while a timeout
        // leaves open whether the change was kept.
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("refused") << false;
        QTest::newRow("no answer in time") << true;
    }

    void aFailedSaveKeepsTheChoice()
    {
        QFETCH(bool, timesOut);
        f->startSignedIn();
        auto *page = settings();
        // The held reply applies to one request and stays on the server until released. The
        // refusal lasts until it is reset further down.
        if (timesOut)
            f->server().once("PUT", QStringLiteral("/settings"),
                             FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        else
            f->controls()->refuseSettings = QStringLiteral("内容设置暂不可用");
        // Counted before the change, so that a toast raised by this failure can be told from
        // earlier ones. The exact text is checked for the refusal alone.
        const int toastsBefore = int(f->toasts().size());
        flip(page->textToggle());
        // Checked with no settling in between: the state has to change inside the callback, before
        // any answer can arrive.
        QVERIFY(f->state()->settings().text);  // written at once
        if (timesOut) {
            // The request must be at the server before the clock jumps, or the timeout could run
            // out with nothing sent yet.
            QTRY_COMPARE(f->server().heldCount(), 1);
            f->advance(Api::kDefaultTimeoutMs + 100);
        }
        QTRY_VERIFY(f->toasts().size() > toastsBefore);
        if (!timesOut)
            QVERIFY(f->toasts().contains(QStringLiteral("内容设置暂不可用")));
        f->settle();
        QVERIFY(f->state()->settings().text);
        // The comma expression rebuilds the page at every poll, because QTRY_VERIFY evaluates it
        // again until it holds. A single build beforehand could miss a notification that is still
        // queued.
        QTRY_VERIFY((page->ensureBuilt(), page->textToggle()->props().value));
        if (timesOut) {
            // The server had it (and may well have kept it); its late answer changes nothing.
            QCOMPARE(puts().last().json().toObject().value(QLatin1String("showText")), QJsonValue(true));
            f->server().releaseHeld();
            f->settle();
            QVERIFY(f->state()->settings().text);
            QVERIFY((page->ensureBuilt(), page->textToggle()->props().value));
        }
        // The row's name becomes part of the composition's name with hyphens for spaces: "no
        // answer in time" gives "parent.settings.failed-save.no-answer-in-time".
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.settings.failed-save.")
                                        + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        // The next change sends it again.
        f->controls()->refuseSettings.reset();
        f->server().clearLog();
        // The sound switch is changed, yet the body carries showText as well. A save sends more
        // than the changed value, so the choice that failed earlier travels along without a retry
        // of its own.
        flip(page->soundToggle());
        QTRY_COMPARE(puts().size(), 1);
        QCOMPARE(puts().first().json().toObject().value(QLatin1String("showText")), QJsonValue(true));
    }

    // Holds the first save at the server while a second change is made. Saves go out one after
    // another, so an older body cannot land after a newer one and overwrite it.
    void twoQuickChangesArriveInOrder()
    {
        f->startSignedIn();
        auto *page = settings();
        f->server().clearLog();
        f->server().once("PUT", QStringLiteral("/settings"),
                         FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        page->limitRow()->choose(0);  // 15 minutes
        // Makes sure the first save is the one being held; otherwise the second change could be in
        // time to join it.
        QTRY_COMPARE(f->server().heldCount(), 1);
        flip(page->quietToggle());  // quiet hours off
        // Gives a second request time to show up, so that the count of one below means something.
        f->settle(30);
        // The second waits for the first.
        QCOMPARE(puts().size(), 1);
        QCOMPARE(puts().at(0).json().toObject().value(QLatin1String("dailyLimitMinutes")).toInt(), 15);
        f->server().releaseHeld();
        // The answer to the first save lets the second go. Its body has both changes, 15 minutes
        // and quiet hours off, because it is built on the current settings.
        QTRY_COMPARE(puts().size(), 2);
        const QJsonObject last = puts().at(1).json().toObject();
        QCOMPARE(last.value(QLatin1String("dailyLimitMinutes")).toInt(), 15);
        QCOMPARE(last.value(QLatin1String("quietEnabled")), QJsonValue(false));
        // Looks at what the backend kept in the end, which the request log alone would not show.
        QTRY_COMPARE(f->family()->settings.value(QLatin1String("quietEnabled")), QJsonValue(false));
        QCOMPARE(f->family()->settings.value(QLatin1String("dailyLimitMinutes")).toInt(), 15);
    }

    // A save that lasts shows on the control that made it, and only there; a
    // quick one shows nothing. The times show on the quiet-hours switch.
    void aLastingSaveShowsOnItsControl()
    {
        f->startSignedIn();
        auto *page = settings();
        flip(page->soundToggle());
        QTRY_COMPARE(puts().size(), 1);
        // Twice the delay passes after a quick save. The ring must not turn up late for a save
        // that is already over.
        f->advance(DelayedBusy::kShowAfterMs * 2);
        QVERIFY(!page->soundToggle()->props().busy);

        f->server().once("PUT", QStringLiteral("/settings"),
                         FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        page->limitRow()->choose(0);  // 15 minutes
        QTRY_COMPARE(f->server().heldCount(), 1);
        // Stops 20 ms short of the delay, where nothing may show yet. The next 40 ms end 20 ms
        // past it, where the row must be busy.
        f->advance(DelayedBusy::kShowAfterMs - 20);
        QVERIFY(!page->limitRow()->props().busy);
        f->advance(40);
        QVERIFY(page->limitRow()->props().busy);
        QVERIFY(page->limitRow()->isSpinning());
        QVERIFY(!page->soundToggle()->props().busy);
        QVERIFY(!page->imagesRow()->props().busy);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.settings-saving"));
        page->limitRow()->openMenu();  // no second choice while it waits
        QVERIFY(!page->limitRow()->menu());
        f->server().releaseHeld();
        QTRY_VERIFY(!page->limitRow()->props().busy);
        QTRY_VERIFY(!page->limitRow()->isSpinning());  // the ring stops at the row's next build
        QCOMPARE(page->limitRow()->props().value.toInt(), 15);
    }

    // ---- children

    // Saving a child that waits shows on "保存" once the wait lasts.
    void aLastingChildSaveShowsOnTheButton()
    {
        f->startSignedIn();
        // Without an id the screen makes a new child, so saving sends a POST.
        auto *page = f->show(new ChildEditScreen({}, f->host()));
        page->ensureBuilt();
        page->nameField()->edit(QStringLiteral("豆豆"));
        // The name decides whether the save button has a handler, and the button learns of it in
        // this build. Without it press() would find no handler.
        page->ensureBuilt();
        // The reply stands for the created child. Finding its id "c7" in the state at the end
        // shows that the child was taken from the server's answer.
        f->server().once("POST", QStringLiteral("/children"),
                         FakeReply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("c7")},
                                                     {QStringLiteral("nickname"), QStringLiteral("豆豆")},
                                                     {QStringLiteral("ageBucket"), QStringLiteral("younger")},
                                                     {QStringLiteral("avatar"), QStringLiteral("🐻")}})
                             .held());
        press(page->saveButton());
        QTRY_COMPARE(f->server().heldCount(), 1);
        f->advance(DelayedBusy::kShowAfterMs - 20);
        QVERIFY(!page->saveButton()->props().busy);
        f->advance(40);
        QVERIFY(page->saveButton()->props().busy);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.child-saving"));
        f->server().releaseHeld();
        // Leaving for the list waits for the answer, so the new child can be looked up once the
        // path has changed.
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/children"));
        QCOMPARE(f->state()->children().last().id, QStringLiteral("c7"));
    }

    void childrenListAndLimit()
    {
        f->startDemo();
        auto *page = f->show(new ChildrenScreen(f->host()));
        page->ensureBuilt();
        QCOMPARE(page->rows()->rows().size(), 1);
        QCOMPARE(page->rows()->rows().at(0)->props().subtitle,
                 std::optional<QString>(QStringLiteral("7 岁 · 6–8 岁模式")));
        QCOMPARE(page->countNote()->text(), QStringLiteral("已添加 1 / 3 位孩子。"));
        QVERIFY(page->addButton()->props().onTap);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.children"));
        QVERIFY_KEYBOARD(f->host());

        // The children are put straight into the state's list, past the server and the limit
        // check, so changed() has to follow.
        f->state()->children() << extraChild(QStringLiteral("c2"), QStringLiteral("豆豆"))
                               << extraChild(QStringLiteral("c3"), QStringLiteral("乐乐"));
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->rows()->rows().size(), 3);
        QCOMPARE(page->rows()->rows().at(1)->props().subtitle, std::optional<QString>(QStringLiteral("3–5 岁模式")));
        QCOMPARE(page->countNote()->text(), QStringLiteral("已添加 3 / 3 位孩子。"));
        // At three children the button remains but loses its handler, which is how this page
        // disables it.
        QVERIFY(!page->addButton()->props().onTap);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.children.full"));
        QVERIFY_KEYBOARD(f->host());

        f->state()->deleteChild(QStringLiteral("c3"));
        f->settle();
        page->ensureBuilt();
        // With two children left there is room again, and the handler is back.
        QVERIFY(page->addButton()->props().onTap);
        // Removing c3 from the end leaves c2 in the second row, so the tap has to open c2.
        page->rows()->rows().at(1)->props().onTap();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/children/c2"));
    }

    // Names are checked after trimming and may be one to eight UTF-16 units long. The saved column
    // matters just for rows that can be saved.
    void nicknameRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("saved");
        QTest::newRow("eight") << "一二三四五六七八" << true << "一二三四五六七八";
        QTest::newRow("nine") << "一二三四五六七八九" << false << "";
        // U+3000 is the ideographic space. It counts as white space too, so nothing is left after
        // trimming.
        QTest::newRow("white space only") << QStringLiteral(" \u3000 ") << false << "";
        QTest::newRow("trimmed") << QStringLiteral("\u3000 豆豆 ") << true << "豆豆";
        // The bear takes a surrogate pair, two units in a QString: five of them make 10, over the
        // limit of 8, though only five signs are seen.
        QTest::newRow("emoji counts two") << QStringLiteral("🐻🐻🐻🐻🐻") << false << "";
    }

    void nicknameRule()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(QString, saved);
        f->startDemo();
        auto *page = f->show(new ChildEditScreen({.id = std::nullopt}, f->host()));
        page->nameField()->edit(typed);
        page->ensureBuilt();
        QCOMPARE(bool(page->saveButton()->props().onTap), enabled);
        // A child that does not exist yet cannot be deleted.
        QVERIFY(!page->deleteButton()->isVisible());
        if (!enabled)
            return;
        press(page->saveButton());
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/children"));
        // A reference into the state's list, good as long as the list is not changed; the checks
        // below only read.
        const Child &made = f->state()->children().last();
        QCOMPARE(made.nickname, saved);
        QCOMPARE(made.years, std::optional<int>(5));  // younger by default
        QCOMPARE(made.avatar, QStringLiteral("🐻"));
    }

    void editWorksOnACopy()
    {
        // Added before signing in, so that it is among the children loaded then. It comes after
        // c1, at index 1.
        f->family()->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        f->startSignedIn();
        QCOMPARE(f->state()->children().size(), 2);
        auto *page = f->show(new ChildEditScreen({.id = QStringLiteral("c2")}, f->host()));
        page->ensureBuilt();
        QCOMPARE(page->nameController()->text(), QStringLiteral("豆豆"));
        QVERIFY(page->deleteButton()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.child-edit"));
        QVERIFY_KEYBOARD(f->host());

        page->nameField()->edit(QStringLiteral("豆豆豆"));
        // Calls the picker's callback directly, which changes the avatar beside the name, so both
        // fields are shown to stay uncommitted.
        page->avatarOptions()->props().onChanged(QStringLiteral("🦊"));
        page->ensureBuilt();
        // Only the page's copy changed.
        QCOMPARE(f->state()->children().at(1).nickname, QStringLiteral("豆豆"));

        // Applies to the first PATCH alone; the second attempt is answered by the fake backend as
        // usual.
        f->server().once("PATCH", QStringLiteral("/children/c2"),
                         FakeReply::error(422, QJsonObject{{QStringLiteral("message"), QStringLiteral("昵称不可用")}}));
        press(page->saveButton());
        QTRY_VERIFY(f->toasts().contains(QStringLiteral("昵称不可用")));
        QCOMPARE(f->state()->children().at(1).nickname, QStringLiteral("豆豆"));
        QCOMPARE(f->state()->children().at(1).avatar, QStringLiteral("🐻"));

        page->ensureBuilt();
        // Nothing is typed again: the page's copy outlived the refusal, so a second press sends
        // the same edits. This time they reach the state.
        press(page->saveButton());
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/children"));
        QCOMPARE(f->state()->children().at(1).nickname, QStringLiteral("豆豆豆"));
        QCOMPARE(f->state()->children().at(1).avatar, QStringLiteral("🦊"));
        // The log also holds the refused attempt, hence last(). The age group is sent although it
        // was not edited.
        const QJsonObject body =
            f->server().requestsTo("PATCH", QStringLiteral("/children/c2")).last().json().toObject();
        QCOMPARE(body.value(QLatin1String("nickname")).toString(), QStringLiteral("豆豆豆"));
        QCOMPARE(body.value(QLatin1String("ageBucket")).toString(), QStringLiteral("younger"));
    }

    void deleteChildCountsDespiteAFailedReload()
    {
        f->family()->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        f->startSignedIn();
        // Makes c2 the active child. Deleting it then forces a move to c1 and a load of c1's
        // books, which is the part that fails below.
        f->state()->switchChild(QStringLiteral("c2"));
        f->settle();
        auto *page = f->show(new DeleteChildScreen({.id = QStringLiteral("c2")}, f->host()));
        Confirm *confirm = page->confirm();
        confirm->ensureBuilt();
        QCOMPARE(confirm->props().heading, QStringLiteral("删除豆豆的档案？"));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.delete-child"));
        QVERIFY_KEYBOARD(f->host());

        // Held, so that the second confirm falls while the first delete is still waiting.
        f->server().once("DELETE", QStringLiteral("/children/c2"), FakeReply::empty().held());
        // The reload of the next child's books fails.
        f->server().setErrorForPath(QStringLiteral("/children/c1/books"), 500,
                                    QJsonObject{{QStringLiteral("message"), QStringLiteral("服务忙")}});
        press(confirm->confirmButton());
        QTRY_COMPARE(f->server().heldCount(), 1);
        // Goes to the method itself, so the guard has to be in confirm() and cannot rest on the
        // button being disabled.
        confirm->confirm();  // a second confirm sends no second delete
        f->settle();
        QCOMPARE(f->server().requestsTo("DELETE", QStringLiteral("/children/c2")).size(), 1);
        f->server().releaseHeld();
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/children"));
        QCOMPARE(f->state()->children().size(), 1);
        // The deletion itself succeeded, so the child is gone, c1 takes over and the page moves
        // on. The failed reload raises no toast, which would read as if the deletion had failed.
        QCOMPARE(f->state()->activeChild()->id, QStringLiteral("c1"));
        QVERIFY(!f->toasts().contains(QStringLiteral("服务忙")));
    }

    void deleteChildRefusedStays()
    {
        f->family()->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        f->startSignedIn();
        // The router is put on the delete page first; the later check that a refusal does not
        // navigate would otherwise have no starting point.
        f->router()->go(QStringLiteral("/parent/children/c2/delete"));
        auto *page = f->show(new DeleteChildScreen({.id = QStringLiteral("c2")}, f->host()));
        // Stays in force for every request to this path, unlike the single replies set with
        // once().
        f->server().setErrorForPath(QStringLiteral("/children/c2"), 403,
                                    QJsonObject{{QStringLiteral("message"), QStringLiteral("不能删除")}});
        page->confirm()->ensureBuilt();
        press(page->confirm()->confirmButton());
        QTRY_VERIFY(f->toasts().contains(QStringLiteral("不能删除")));
        QCOMPARE(f->state()->children().size(), 2);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/children/c2/delete"));
        // Cancelling must still work after the refusal, and it leads back to the child's own page,
        // not to the list.
        press(page->confirm()->cancelButton());
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/children/c2"));
    }
};

PELLORIA_TEST(TestParentSettings)

}  // namespace tst_parent_settings

#include "tst_parent_settings.moc"
