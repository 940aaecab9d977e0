// The family's devices and pairing a child's device, page by page: the list
// with its cards and periodic refresh, a device's page (rename, use, rest,
// removal), the pair-code page (child, code, countdown, noticing the new
// device, the clipboard) and the pair sign-in keypad with its waits.
#include "data/api.h"
#include "data/app_state.h"
#include "data/sync_channel.h"
#include "screens/onboarding/pair_login_screen.h"
#include "screens/parent/device_card.h"
#include "screens/parent/device_detail_screen.h"
#include "screens/parent/device_text.h"
#include "screens/parent/devices_screen.h"
#include "screens/parent/pair_code_screen.h"

#include "keyboard_walk.h"
#include "parent_area_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/delayed_busy.h"
#include "ui/haptics.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "ui/snack_bar.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/details.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/select_row.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tst_devices_screens {

namespace {

// Taps through the button's own callback, where an empty callback means disabled. A failed QVERIFY
// leaves this function only and not the calling test, but the failure is still recorded. A null
// button is caught here, so the result of buttonLabelled() can be passed straight in.
void press(AdultButton *button)
{
    QVERIFY(button);
    // Copied before the call, because the tap may rebuild the button and replace the props that
    // hold the callback.
    const auto onTap = button->props().onTap;
    QVERIFY2(onTap, qPrintable(button->props().label + QStringLiteral(" is disabled")));
    onTap();
}

// Takes the fixture's time instead of the machine's, so that ages such as "3 小时前" come out the
// same on every run. The result is in UTC, in ISO form.
QString isoBack(const QDateTime &now, int seconds)
{
    return now.addSecs(-seconds).toUTC().toString(Qt::ISODate);
}

// Skips hidden buttons, because a label can also belong to one that is not on show at the moment.
// Gives null when nothing visible matches, which the caller or press() has to check.
AdultButton *buttonLabelled(QWidget *root, const QString &label)
{
    for (AdultButton *button : root->findChildren<AdultButton *>()) {
        if (button->props().label == label && button->isVisible())
            return button;
    }
    return nullptr;
}

}  // namespace

// The tests run the real pages against a fake server and a fake clock. A test starts a session,
// seeds the server's device list where it needs one, shows a page, then waits for a request, a
// toast or a route before it checks the result. Waits for the server run in real time through
// qWaitFor, while countdowns and refresh periods move by advancing the fake clock.
class TestDevicesScreens : public QObject
{
    Q_OBJECT

private:
    // Owns the state, server, clock, router and host window that the helpers reach into. It is
    // made anew for each test and data row, so list changes and request counts do not carry over.
    std::unique_ptr<ParentAreaFixture> f;

    // The family's devices on the server: this one, a child's tablet in use, an old phone.
    void seedDevices()
    {
        // Call this after the session has started, since the first record takes its id from the
        // state. The order matters too: tests address the child's tablet as index 1 and the old
        // phone as index 2. The old phone lacks a name, version, state and time of use on purpose,
        // to exercise the fallbacks. Its last contact is 3 × 3600 + 5 = 10805 s ago, just past
        // three hours.
        const QDateTime now = f->clock()->now();
        f->controls()->devices = QJsonArray{
            QJsonObject{{"id", f->state()->deviceId()},
                        {"name", "Mac"},
                        {"kind", "parent"},
                        {"platform", "macOS"},
                        {"appVersion", "1.0.0"},
                        {"online", true},
                        {"state", QJsonObject{{"activity", "parent"}}},
                        {"todaySeconds", 0},
                        {"isThisDevice", true}},
            QJsonObject{{"id", "dev kid 1"},
                        {"name", "客厅 iPad"},
                        {"kind", "child"},
                        {"childId", "c1"},
                        {"platform", "iOS"},
                        {"appVersion", ""},
                        {"online", true},
                        {"state", QJsonObject{{"activity", "story"}, {"childId", "c1"}, {"detail", "第 2 页"}}},
                        {"todaySeconds", 1260.5},
                        {"isThisDevice", false}},
            QJsonObject{{"id", "dev-old"},
                        {"kind", "parent"},
                        {"platform", "android"},
                        {"online", false},
                        {"lastSeenAt", isoBack(now, 3 * 3600 + 5)},
                        {"isThisDevice", false}},
        };
    }

    // Returns a copy of the server's record as it stands now, or an empty object for an unknown
    // id. Changing the copy does not change the server's list.
    QJsonObject deviceRecord(const QString &id)
    {
        // as_const keeps the loop from detaching the array and yields plain values to read.
        for (const QJsonValue &value : std::as_const(f->controls()->devices)) {
            if (value.toObject().value("id").toString() == id)
                return value.toObject();
        }
        return {};
    }

    // With handOver the page gets the record at once, as it does when a card is tapped. Without it
    // the device stays nullopt, and the page knows only the id and has to load the record itself.
    DeviceDetailScreen *openDetail(const QString &id, bool handOver = true)
    {
        std::optional<QVariantMap> device;
        if (handOver)
            device = deviceRecord(id).toVariantMap();
        auto *page = f->show(new DeviceDetailScreen({.id = id, .device = device}, f->host()));
        page->ensureBuilt();
        return page;
    }

    // The count is a total since the fixture was made, not the number of new requests: the second
    // rename in a test waits for 2. More requests than asked for also pass, so a test that needs
    // an exact number compares the size itself. The closing settle() lets the page react to what
    // has arrived.
    void waitForRequests(const QByteArray &method, const QString &path, int count)
    {
        QVERIFY2(QTest::qWaitFor([&] { return f->server().requestsTo(method, path).size() >= count; }, 5000),
                 qPrintable(QString::fromLatin1(method) + u' ' + path));
        f->settle();
    }

    // Needed before waiting for a text that was shown earlier, such as a second "已改名"; the old
    // toast would satisfy the wait at once. If the host has no queue yet, there is nothing to
    // clear and only the events are run.
    void clearToasts()
    {
        if (SnackBarQueue *queue = SnackBarQueue::of(f->host()))
            queue->clear();
        f->settle();
    }

private slots:
    void init()
    {
        // The count of wrong codes and the haptics record are static and outlive both page and
        // fixture. Without these resets, wrong codes typed in one test could lock the keypad in
        // the next, and an old impact could pass for a new one.
        f = std::make_unique<ParentAreaFixture>();
        PairLoginScreen::resetWrongCodes();
        Haptics::clearRecord();
    }
    void cleanup() { f.reset(); }

    // ---- the list

    void demoListShowsThisDevice()
    {
        f->startDemo();
        auto *page = f->show(new DevicesScreen(f->host()));
        f->settle();
        QVERIFY(page->devices().has_value());
        // No server list is involved here; the demonstration state supplies its single device
        // itself.
        QCOMPARE(page->cards().size(), 1);
        DeviceCard *card = page->cards().first();
        // The demonstration device is this machine, named and labelled after its system.
        QCOMPARE(card->nameText(), Api::deviceName());
        QVERIFY(card->thisDeviceTag()->isVisible());
        QCOMPARE(card->kindLine(), QStringLiteral("家长设备 · 可切换家长模式 · ")
                                       + platformLabel(QJsonObject{{"platform", Api::platform()}}));
        QCOMPARE(card->onlineTag()->props().text, QStringLiteral("在线"));
        QCOMPARE(card->statusLine(), QStringLiteral("家长模式"));
        QCOMPARE(card->badgeColor(), DeviceLook::kParentBadge);
        QCOMPARE(page->intro()->text(), QStringLiteral("演示模式只有本机。连接服务端后，可以统一管理家里的多台设备。"));
        QVERIFY(page->addButton()->isVisible());
        QVERIFY(!page->loadingCard()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("devices.demo"));
        QVERIFY_KEYBOARD(f->host());

        // The add button leads to pairing, in demonstration mode too.
        press(page->addButton());
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/devices/pair"));
    }

    void listFromServerRefreshesAndOpensADevice()
    {
        f->startSignedIn();
        seedDevices();
        // The page loads twice as it opens (the open, the first look at the device revision).
        for (int i = 0; i < 2; ++i)
            f->server().once("GET", QStringLiteral("/parent/devices"), FakeReply::json(f->controls()->devices).held());
        // Both replies are held, so the page has to stay in its loading state until they are
        // released. With only one held, the other load could fill the list before the loading
        // picture is taken.
        auto *page = f->show(new DevicesScreen(f->host()));
        QVERIFY(page->loadingCard()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("devices.loading"));
        // Waits until both opening loads have reached the server, so that the release answers the
        // two of them together and no held reply is left to catch a later refresh.
        waitForRequests("GET", QStringLiteral("/parent/devices"), 2);
        f->server().releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 5000));
        f->settle();
        QVERIFY(!page->loadingCard()->isVisible());
        QVERIFY(page->intro()->text().endsWith(QStringLiteral("（已连接）。")));

        DeviceCard *kid = page->cards().at(1);
        QCOMPARE(kid->kindLine(), QStringLiteral("小米的儿童设备 · iOS"));
        // The line is put together from the record's state: the child's name is looked up through
        // childId, then comes the wording for the activity "story", then the detail text.
        QCOMPARE(kid->statusLine(), QStringLiteral("小米 正在讲故事 · 第 2 页"));
        // 1260.5 s divided by 60 is 21.008, shown as whole minutes. The server may send fractions
        // of a second, which is why the seeded value has one.
        QCOMPARE(kid->minutesLine(), QStringLiteral("今天本机 21 分钟"));
        QCOMPARE(kid->badgeColor(), DeviceLook::kChildBadge);
        QVERIFY(!kid->thisDeviceTag()->isVisible());
        QCOMPARE(kid->semanticLabel(), QStringLiteral("客厅 iPad，在线，小米的儿童设备"));
        DeviceCard *old = page->cards().at(2);
        // This record has no name, so the general word stands in for it.
        QCOMPARE(old->nameText(), QStringLiteral("设备"));
        // 10805 s since the last contact is three full hours and 5 s. The extra seconds keep the
        // age clear of the three-hour boundary.
        QCOMPARE(old->statusLine(), QStringLiteral("3 小时前在线"));
        QCOMPARE(old->onlineTag()->props().text, QStringLiteral("离线"));
        QCOMPARE(old->onlineTag()->props().color, DeviceLook::kOffline);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("devices.list"));
        QVERIFY_KEYBOARD(f->host());

        // Every 20 s while shown, and at once when a device changes elsewhere.
        const int before = int(f->server().requestsTo("GET", QStringLiteral("/parent/devices")).size());
        // Stops 100 ms short of the period to show that nothing is sent early; the next 100 ms
        // complete it and exactly one more load is due.
        f->advance(DevicesScreen::kRefreshMs - 100);
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/parent/devices")).size(), before);
        f->advance(100);
        waitForRequests("GET", QStringLiteral("/parent/devices"), before + 1);
        // The clock stands still here, so the second extra load can only come from the pushed
        // event and not from the timer.
        f->controls()->pushEvent({{"type", "devices"}});
        waitForRequests("GET", QStringLiteral("/parent/devices"), before + 2);

        // A card opens the device's page with its record.
        QVERIFY(Semantics::activate(kid));
        QCOMPARE(f->router()->currentPath(), Routes::device(QStringLiteral("dev kid 1")));
        // The record travels with the route as its extra, which lets the device page show its
        // content without loading first.
        QCOMPARE(f->router()->currentExtra().toMap().value("name").toString(), QStringLiteral("客厅 iPad"));
    }

    void failedLoadKeepsTheList_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("toast");
        // The two ways to fail give different texts: a refusal shows the message the server sent,
        // while a lost answer has no message and gets the app's own network text.
        QTest::newRow("refused") << false << QStringLiteral("家长会话已过期");
        QTest::newRow("no answer") << true << QStringLiteral("网络不太好，稍后再试");
    }
    void failedLoadKeepsTheList()
    {
        QFETCH(bool, dropped);
        QFETCH(QString, toast);
        f->startSignedIn();
        seedDevices();
        auto *page = f->show(new DevicesScreen(f->host()));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 5000));
        f->settle();
        // Empties the queue first, so the toast found below comes from the failed refresh.
        clearToasts();
        const FakeReply failure = dropped ? FakeReply::json(QJsonObject{}).dropped()
                                          : FakeReply::error(403, QJsonObject{{"message", "家长会话已过期"}});
        // Unlike once(), this stays in force for the path until it is cleared, so a periodic
        // refresh in between fails in the same way.
        f->server().setErrorForPath(QStringLiteral("/parent/devices"), failure);
        // Pulls 10 beyond the trigger distance, enough for the release to count as a refresh.
        page->scaffold()->pullToRefresh(AdultScaffold::kPullTrigger + 10);
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(toast); }, 5000));
        // The three cards from the earlier load have to survive; an implementation that empties
        // the list before asking would fail here.
        QCOMPARE(page->cards().size(), 3);
    }

    // Before the first list, a failure takes the place of "正在加载…" (and
    // shows as a toast) until a later load succeeds.
    void aFailedFirstLoadReplacesLoading_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << false << QStringLiteral("家长会话已过期");
        QTest::newRow("no answer") << true << QStringLiteral("网络不太好，稍后再试");
    }
    void aFailedFirstLoadReplacesLoading()
    {
        QFETCH(bool, dropped);
        QFETCH(QString, text);
        f->startSignedIn();
        seedDevices();
        const FakeReply failure = dropped ? FakeReply::json(QJsonObject{}).dropped()
                                          : FakeReply::error(403, QJsonObject{{"message", "家长会话已过期"}});
        f->server().setErrorForPath(QStringLiteral("/parent/devices"), failure);
        auto *page = f->show(new DevicesScreen(f->host()));
        // The loading card stays and its text changes to the reason, so the page is not left blank
        // while there is no list to show.
        QVERIFY(QTest::qWaitFor([&] { return page->loadingText()->text() == text; }, 5000));
        QVERIFY(page->loadingCard()->isVisible());
        QVERIFY(f->toasts().contains(text));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("devices.failed"));

        f->server().clearErrorForPath(QStringLiteral("/parent/devices"));
        // Nobody taps anything for the recovery. The next periodic refresh loads again, which
        // shows that the timer keeps running after a failure.
        f->advance(DevicesScreen::kRefreshMs);
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 5000));
        f->settle();
        QVERIFY(!page->loadingCard()->isVisible());
    }

    // "（已连接）" follows the live channel: a server that went silent (the
    // network dropped without a word) shows as connecting, until the channel
    // is back.
    void connectionStateFollowsASilentServer()
    {
        f->startSignedIn();
        seedDevices();
        auto *page = f->show(new DevicesScreen(f->host()));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 5000));
        f->settle();
        QVERIFY(page->intro()->text().endsWith(QStringLiteral("（已连接）。")));

        // The connection goes quiet without being closed, so no close event tells the app; it can
        // notice only by missing answers to its heartbeats.
        f->server().wsFreeze();
        // Silence is tolerated for two heartbeat periods and the text still says connected. The
        // third period ends that, and the channel drops its authenticated state along with the
        // text.
        f->advance(2 * SyncChannel::kHeartbeatMs);
        QVERIFY(page->intro()->text().endsWith(QStringLiteral("（已连接）。")));
        f->advance(SyncChannel::kHeartbeatMs);
        QVERIFY(page->intro()->text().endsWith(QStringLiteral("（连接中…）。")));
        QVERIFY(!f->state()->syncChannel()->authenticated());

        // One more second on the fake clock gives the channel its chance to reconnect. The sign-in
        // that follows takes real time, so the loop polls for it and settles on each try to let
        // the page redraw its text.
        f->advance(1000);
        QVERIFY(QTest::qWaitFor(
            [&] {
                f->settle();
                return page->intro()->text().endsWith(QStringLiteral("（已连接）。"));
            },
            5000));
    }

    // ---- a device's page

    // The control whose request waits shows it once the wait lasts; a quick
    // answer shows nothing.
    void aWaitShowsOnTheControlThatWaits()
    {
        f->startSignedIn();
        seedDevices();
        auto *page = openDetail(QStringLiteral("dev kid 1"));
        f->settle();
        clearToasts();

        // First the quick case: this rename is answered without delay, so the button must not turn
        // busy. The name is sent unchanged, which still counts as a rename.
        press(page->saveButton());
        waitForRequests("PATCH", QStringLiteral("/parent/devices/dev kid 1"), 1);
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("已改名")); }, 5000));
        QVERIFY(!page->saveButton()->props().busy);
        clearToasts();

        // The buttons rest until the reload after the rename has ended.
        QVERIFY(QTest::qWaitFor([&] { return bool(page->saveButton()->props().onTap); }, 5000));
        // The second answer is held back to make the wait last. The reply is the current record,
        // so the page ends up with the same device once it is released.
        f->server().once("PATCH", QStringLiteral("/parent/devices/dev kid 1"),
                         FakeReply::json(deviceRecord(QStringLiteral("dev kid 1"))).held());
        press(page->saveButton());
        waitForRequests("PATCH", QStringLiteral("/parent/devices/dev kid 1"), 2);
        // Stops 20 ms before the threshold, where nothing may show yet. The 40 ms that follow end
        // 20 ms beyond it, so the test does not depend on the exact tick.
        f->advance(DelayedBusy::kShowAfterMs - 20);
        QVERIFY(!page->saveButton()->props().busy);
        f->advance(40);
        QVERIFY(page->saveButton()->props().busy);
        QVERIFY(page->saveButton()->isSpinning());
        // Busy and disabled are separate things: busy marks the control whose request is running,
        // while the rest button only loses its callback.
        QVERIFY(!page->restButton()->props().busy);
        QVERIFY(!page->restButton()->props().onTap);  // the others rest meanwhile
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.waiting"));
        f->server().releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("已改名")); }, 5000));
        f->settle();
        QVERIFY(!page->saveButton()->props().busy);
        QVERIFY(!page->saveButton()->isSpinning());
        QTRY_VERIFY(page->restButton()->props().onTap);  // once the reload after it ended
    }

    void detailOfAnotherDevice()
    {
        f->startSignedIn();
        seedDevices();
        auto *page = openDetail(QStringLiteral("dev kid 1"));
        // The title is there without waiting for a load, because openDetail() handed the record
        // over.
        QCOMPARE(page->scaffold()->props().title, QStringLiteral("客厅 iPad"));
        const QList<Details::Row> rows = page->details()->props().rows;
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).value, QStringLiteral("在线 · 小米 正在讲故事 · 第 2 页"));
        QCOMPARE(rows.at(1).value, QStringLiteral("小米的儿童设备"));
        QCOMPARE(rows.at(2).value, QStringLiteral("iOS"));  // an empty version adds nothing
        QCOMPARE(rows.at(3).value, QStringLiteral("21 分钟"));
        QCOMPARE(page->nameController()->text(), QStringLiteral("客厅 iPad"));
        QCOMPARE(page->useRow()->props().value.toString(), QStringLiteral("c1"));
        // Index 0 is use as a parent's device and the children follow, so c1, the first child, is
        // at 1. The choice further down relies on the same order.
        QCOMPARE(page->useRow()->currentIndex(), 1);
        // The rest command needs a device that is online and is not this one; the tablet is both,
        // so the button is shown and can be tapped.
        QVERIFY(page->restButton()->isVisible() && page->restButton()->props().onTap);
        QVERIFY(!page->offlineNote()->isVisible());
        QVERIFY(page->removeButton()->isVisible());
        QVERIFY(!page->thisDeviceNote()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.child"));
        QVERIFY_KEYBOARD(f->host());

        // Rename: the trimmed text goes to the server; the success text, then a fresh load.
        page->nameField()->edit(QStringLiteral("  小米的平板 "));
        press(page->saveButton());
        waitForRequests("PATCH", QStringLiteral("/parent/devices/dev kid 1"), 1);
        const FakeRequest renaming =
            f->server().requestsTo("PATCH", QStringLiteral("/parent/devices/dev kid 1")).first();
        // The id contains spaces for this check. Requests are looked up by the decoded path, but
        // on the wire each space has to be sent as %20.
        QCOMPARE(renaming.rawPath, QByteArray("/parent/devices/dev%20kid%201"));
        // Only the changed field is sent, with the outer spaces cut off, so a rename cannot
        // overwrite the device's kind or child.
        QCOMPARE(renaming.json().toObject(), (QJsonObject{{"name", "小米的平板"}}));
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("已改名")); }, 5000));
        // The title changes only once the new name has come back into the page's record, so this
        // wait covers the reload as well as the request.
        QVERIFY(QTest::qWaitFor([&] { return page->scaffold()->props().title == QStringLiteral("小米的平板"); }, 5000));
        clearToasts();

        // Use: a parent's device again, chosen from the list. The focus
        // stays on the row; the name field is left alone.
        page->useRow()->setFocus(Qt::MouseFocusReason);
        QVERIFY(Semantics::activate(page->useRow()));
        f->settle();
        // Activating the row opens its list, which takes the focus. This check makes the later one
        // meaningful: the focus must have left the row before it can come back.
        QVERIFY(QApplication::focusWidget() && page->useRow() != QApplication::focusWidget());
        page->useRow()->choose(0);
        f->settle();
        QCOMPARE(QApplication::focusWidget(), page->useRow());
        // QLineEdit selects its text when it gets the focus by keyboard. A selection here would
        // show that the focus had passed through the name field on its way back to the row.
        QVERIFY(!page->nameField()->findChild<QLineEdit *>()->hasSelectedText());
        // The total is 2 because the rename above was the first PATCH to this path.
        waitForRequests("PATCH", QStringLiteral("/parent/devices/dev kid 1"), 2);
        // Going back to a parent's device sends the kind alone, with no childId in the body.
        QCOMPARE(f->server().requestsTo("PATCH", QStringLiteral("/parent/devices/dev kid 1")).last().json().toObject(),
                 (QJsonObject{{"kind", "parent"}}));
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("已更新，设备会立即生效")); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return page->useRow()->currentIndex() == 0; }, 5000));
    }

    // Enter on a card opens its device; Escape goes back from the device,
    // the pair-code and the pair sign-in pages.
    void keysOpenAndGoBack()
    {
        f->startSignedIn();
        seedDevices();
        auto *list = f->show(new DevicesScreen(f->host()));
        QVERIFY(QTest::qWaitFor([&] { return list->cards().size() == 3; }, 5000));
        f->settle();
        DeviceCard *kid = list->cards().at(1);
        // Gives the card the focus as the Tab key would, then presses Return on it, so the card is
        // opened without the mouse.
        kid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(kid, Qt::Key_Return);
        QCOMPARE(f->router()->currentPath(), Routes::device(QStringLiteral("dev kid 1")));

        auto *detail = openDetail(QStringLiteral("dev kid 1"));
        QTest::keyClick(detail, Qt::Key_Escape);
        QCOMPARE(f->router()->currentPath(), QString(Routes::devices));
        // Removes the page from the shared host before the next one is shown, so that each key
        // press meets the page it is meant for.
        delete detail;

        auto *pair = f->show(new PairCodeScreen(f->host()));
        QTest::keyClick(pair, Qt::Key_Escape);
        QCOMPARE(f->router()->currentPath(), QString(Routes::devices));
        delete pair;

        auto *login = f->show(new PairLoginScreen(f->host()));
        QTest::keyClick(login, Qt::Key_Escape);
        // The pair sign-in belongs to the onboarding pages, so going back leads to the sign-in
        // page and not to the device list.
        QCOMPARE(f->router()->currentPath(), QString(Routes::login));
    }

    void restCommandSaysWhatHappened_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("toast");
        // Success is claimed only when the reply says sent is true. A reply without the flag is
        // treated like false, so the parent is not told of a rest that may not have happened.
        QTest::newRow("sent") << QJsonValue(QJsonObject{{"sent", true}}) << QStringLiteral("已让这台设备休息");
        QTest::newRow("not sent") << QJsonValue(QJsonObject{{"sent", false}})
                                  << QStringLiteral("这台设备没有收到休息指令，请确认它在线后再试");
        QTest::newRow("no flag") << QJsonValue(QJsonObject{})
                                 << QStringLiteral("这台设备没有收到休息指令，请确认它在线后再试");
    }
    void restCommandSaysWhatHappened()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, toast);
        f->startSignedIn();
        seedDevices();
        auto *page = openDetail(QStringLiteral("dev kid 1"));
        const QString path = QStringLiteral("/parent/devices/dev kid 1/command");
        // Held, so that there is a span in which the request is under way and the resting buttons
        // can be looked at.
        f->server().once("POST", path, FakeReply::json(reply).held());
        press(page->restButton());
        waitForRequests("POST", path, 1);
        // One at a time: the buttons wait for the answer.
        QVERIFY(!page->restButton()->props().onTap);
        QVERIFY(!page->saveButton()->props().onTap);
        QCOMPARE(f->server().requestsTo("POST", path).first().json().toObject(), (QJsonObject{{"command", "rest"}}));
        f->server().releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(toast); }, 5000));
        // One press gives one message; this would catch a success text shown together with a
        // failure text.
        QCOMPARE(f->toasts().size(), 1);
        // The buttons come back after a failed command too, so the parent can try again.
        QVERIFY(QTest::qWaitFor([&] { return bool(page->restButton()->props().onTap); }, 5000));
    }

    void offlineAndThisDevice()
    {
        f->startSignedIn();
        seedDevices();
        auto *old = openDetail(QStringLiteral("dev-old"));
        QCOMPARE(old->scaffold()->props().title, QStringLiteral("设备"));
        QCOMPARE(old->details()->props().rows.at(0).value, QStringLiteral("3 小时前在线"));
        // The platform is shown by its label and, with no appVersion in the record, nothing
        // follows it. Compare "Mac · App 1.0.0" for this device below.
        QCOMPARE(old->details()->props().rows.at(2).value, QStringLiteral("安卓"));
        QVERIFY(old->restButton()->isVisible());
        // For an offline device the rest button stays in view but cannot be tapped, and the note
        // beside it gives the reason.
        QVERIFY(!old->restButton()->props().onTap);
        QVERIFY(old->offlineNote()->isVisible());
        QCOMPARE(old->nameController()->text(), QString());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.offline"));
        delete old;

        auto *mine = openDetail(f->state()->deviceId());
        QCOMPARE(mine->details()->props().rows.at(2).value, QStringLiteral("Mac · App 1.0.0"));
        QVERIFY(mine->thisDeviceNote()->isVisible());
        // For the device in hand these controls are hidden, not just disabled: rest and removal
        // are meant for other devices, and a note takes their place.
        QVERIFY(!mine->restButton()->isVisible());
        QVERIFY(!mine->removeButton()->isVisible());
        QVERIFY(!mine->offlineNote()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.this"));
    }

    void withoutRecordLoadsOrGoesBack()
    {
        f->startSignedIn();
        seedDevices();
        for (int i = 0; i < 2; ++i)
            f->server().once("GET", QStringLiteral("/parent/devices"), FakeReply::json(f->controls()->devices).held());
        // Opened by id alone, as after a direct jump to the address, so the page has nothing to
        // show until a list arrives. Both opening loads are held to keep it in that state.
        auto *page = openDetail(QStringLiteral("dev-old"), false);
        QVERIFY(page->loadingNote()->isVisible());
        QVERIFY(!page->scaffold()->backButton() || !page->scaffold()->backButton()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.loading"));
        waitForRequests("GET", QStringLiteral("/parent/devices"), 2);
        f->server().releaseHeld();
        // The page finds its own record by id in the family's list; there is no separate request
        // for one device here.
        QVERIFY(QTest::qWaitFor([&] { return page->record().has_value(); }, 5000));
        f->settle();
        QVERIFY(!page->loadingNote()->isVisible());

        // Gone from the account (removed elsewhere): back to the list.
        f->controls()->devices.removeAt(2);
        // Index 2 is dev-old, removed just above. The event makes the page load the list again,
        // and not finding its id there sends it back.
        f->controls()->pushEvent({{"type", "devices"}});
        QVERIFY(QTest::qWaitFor([&] { return f->router()->currentPath() == QStringLiteral("/parent/devices"); }, 5000));
    }

    void removeAsksFirst_data()
    {
        // Removal and refusal differ in the toast and agree in the rest, so one test body runs
        // both.
        QTest::addColumn<bool>("fails");
        QTest::newRow("removed") << false;
        QTest::newRow("refused") << true;
    }
    void removeAsksFirst()
    {
        QFETCH(bool, fails);
        f->startSignedIn();
        seedDevices();
        // The page is shown by hand, so the router has to be set to its address as well. Otherwise
        // the check after Cancel and the later return to the list would compare against an
        // unrelated path.
        f->router()->go(QStringLiteral("/parent/devices/dev-old"));
        auto *page = openDetail(QStringLiteral("dev-old"));

        // Cancel changes nothing.
        press(page->removeButton());
        // Moves the fake clock on so the confirmation sheet has finished opening before its
        // buttons are searched for. The same step after a choice lets it close.
        f->advance(400);
        AdultButton *cancel = buttonLabelled(f->host(), QStringLiteral("取消"));
        QVERIFY(cancel);
        QVERIFY(buttonLabelled(f->host(), QStringLiteral("确认移出")));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("device.remove_sheet"));
        press(cancel);
        f->advance(400);
        // No DELETE may have gone out; opening the sheet and cancelling must stay on the device.
        QVERIFY(f->server().requestsTo("DELETE", QStringLiteral("/parent/devices/dev-old")).isEmpty());
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/devices/dev-old"));

        // Set up only after the cancelled round, so the single prepared failure is there for the
        // confirmed attempt.
        if (fails)
            f->server().once("DELETE", QStringLiteral("/parent/devices/dev-old"),
                             FakeReply::error(500, QJsonObject{{"message", "服务暂时不可用"}}));
        press(page->removeButton());
        f->advance(400);
        // press() fails on a null button, so the search result needs no check of its own here.
        press(buttonLabelled(f->host(), QStringLiteral("确认移出")));
        f->advance(400);
        waitForRequests("DELETE", QStringLiteral("/parent/devices/dev-old"), 1);
        const QString toast = fails ? QStringLiteral("服务暂时不可用") : QStringLiteral("已移出");
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(toast); }, 5000));
        // Back to the list either way.
        QVERIFY(QTest::qWaitFor([&] { return f->router()->currentPath() == QStringLiteral("/parent/devices"); }, 5000));
    }

    void demoDetailChangesNothing()
    {
        f->startDemo();
        // Starts without a record, so the demonstration mode has to supply the device by the same
        // loading path that a server would.
        auto *page = openDetail(f->state()->deviceId(), false);
        QVERIFY(QTest::qWaitFor([&] { return page->record().has_value(); }, 2000));
        f->settle();
        QCOMPARE(page->scaffold()->props().title, Api::deviceName());
        page->nameField()->edit(QStringLiteral("书房"));
        press(page->saveButton());
        // The rename reports success as it does with a server, so the page behaves the same for
        // someone trying out the app.
        QVERIFY(QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("已改名")); }, 2000));
        QVERIFY(!page->removeButton()->isVisible());
    }

    // ---- the pair code

    void countdownText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        // 245 s is 4 × 60 + 5 and gives 4:05. Minutes are written without a leading zero and
        // seconds with two digits, so 9 s gives 0:09 and 600 s gives 10:00.
        QTest::newRow("4 min 5 s") << 245 << QStringLiteral("4:05 内有效 · 只能用一次");
        QTest::newRow("65 s") << 65 << QStringLiteral("1:05 内有效 · 只能用一次");
        QTest::newRow("9 s") << 9 << QStringLiteral("0:09 内有效 · 只能用一次");
        QTest::newRow("10 min") << 600 << QStringLiteral("10:00 内有效 · 只能用一次");
    }
    void countdownText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(PairCodeScreen::countdownText(seconds), expected);
    }

    void demoCodeIsRefused()
    {
        f->startDemo();
        f->state()->switchChild(ParentAreaFixture::kChild);
        auto *page = f->show(new PairCodeScreen(f->host()));
        QCOMPARE(page->chips().size(), 1);
        // The child picked with switchChild() is already chosen on the page, so the create button
        // can be used without a tap on a chip.
        QVERIFY(page->chips().first()->props().chosen);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("pair_code.start"));
        QVERIFY_KEYBOARD(f->host());
        press(page->createButton());
        QVERIFY(
            QTest::qWaitFor([&] { return f->toasts().contains(QStringLiteral("演示模式不能绑定设备，请连接服务端")); },
                            2000));
        // After the refusal the page is where it was: no code is kept and the button can be
        // pressed again.
        QVERIFY(!page->code());
        QVERIFY(page->createButton()->isVisible());
    }

    void codeCountsDownAndExpires()
    {
        f->startSignedIn();
        // Adds the second child on the server only; refreshAll() then brings it into the app's
        // state. The page is created after that, so it has both chips from the start.
        f->family()->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"), QStringLiteral("younger"),
                              QStringLiteral("🐰"));
        QVERIFY(runTask(f->state()->refreshAll()).ok());
        auto *page = f->show(new PairCodeScreen(f->host()));
        QCOMPARE(page->chips().size(), 2);
        QCOMPARE(*page->effectiveChild(), ParentAreaFixture::kChild);
        // A tap chooses without taking the keyboard focus (no ring is left behind).
        QTest::mouseClick(page->chips().at(1), Qt::LeftButton);
        f->settle();
        QCOMPARE(*page->effectiveChild(), QStringLiteral("c2"));
        QVERIFY(!page->chips().at(1)->hasFocus());
        QTest::mouseClick(page->chips().at(0), Qt::LeftButton);
        f->settle();
        QCOMPARE(*page->effectiveChild(), ParentAreaFixture::kChild);

        // One request at a time: a second press while the first runs sends nothing.
        f->server().once("POST", QStringLiteral("/parent/pair-codes"),
                         FakeReply::json(
                             QJsonObject{{"code", "482913"},
                                         {"expiresAt", f->clock()->now().addSecs(600).toUTC().toString(Qt::ISODate)}})
                             .held());
        // The prepared expiry is 600 s after the fixture's time, not the machine's, so the
        // countdown starts at exactly 10:00 however long the test takes.
        press(page->createButton());
        waitForRequests("POST", QStringLiteral("/parent/pair-codes"), 1);
        QVERIFY(page->creating());
        QVERIFY(!page->createButton()->props().onTap);
        // Calls the method directly and so goes past the disabled button. The guard against a
        // second request therefore has to be in create() itself.
        page->create();
        f->settle();
        QCOMPARE(f->server().requestsTo("POST", QStringLiteral("/parent/pair-codes")).size(), 1);
        QCOMPARE(f->server().requestsTo("POST", QStringLiteral("/parent/pair-codes")).first().json().toObject(),
                 (QJsonObject{{"childId", "c1"}}));
        f->server().releaseHeld();
        // The code is an optional that is filled when the answer arrives; the countdown and the
        // hidden create button follow from it after settle().
        QVERIFY(QTest::qWaitFor([&] { return page->code().has_value(); }, 5000));
        f->settle();
        QVERIFY(page->codeText()->isVisible());
        // The spaces are for reading aloud and typing over; the code itself stays 482913, which is
        // also what the clipboard gets.
        QCOMPARE(page->codeText()->shownText(), QStringLiteral("4 8 2 9 1 3"));
        QCOMPARE(page->countdown()->text(), QStringLiteral("10:00 内有效 · 只能用一次"));
        QVERIFY(!page->createButton()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("pair_code.code"));
        QVERIFY_KEYBOARD(f->host());

        f->advance(1000);
        QCOMPARE(page->countdown()->text(), QStringLiteral("9:59 内有效 · 只能用一次"));
        // One second is already gone, so 598 more leave 600 − 599 = 1. The last visible text is
        // 0:01; the next second hides the code instead of showing 0:00.
        f->clock()->advance(598 * 1000);
        f->settle();
        QCOMPARE(page->countdown()->text(), QStringLiteral("0:01 内有效 · 只能用一次"));
        f->advance(1000);
        QVERIFY(!page->codeText()->isVisible());
        // The same create button returns with another label, which tells an expired code from one
        // that was not yet made.
        QCOMPARE(page->createButton()->props().label, QStringLiteral("绑定码已过期，重新生成"));
        QVERIFY(page->createButton()->props().onTap);

        // Another child: the code goes, the button is the first one again.
        press(page->createButton());
        QVERIFY(QTest::qWaitFor([&] { return page->code().has_value() && page->codeText()->isVisible(); }, 5000));
        f->settle();
        // A code belongs to the child it was made for. Choosing another child has to drop it, or a
        // device could be paired with the wrong one.
        QVERIFY(Semantics::activate(page->chips().at(1)));
        f->settle();
        QVERIFY(page->chips().at(1)->props().chosen);
        QVERIFY(!page->chips().at(0)->props().chosen);
        QVERIFY(!page->codeText()->isVisible());
        // The wording for a first code, not the one for an expired code: nothing ran out here, the
        // parent only changed the choice.
        QCOMPARE(page->createButton()->props().label, QStringLiteral("生成绑定码"));
    }

    void noticesOnlyANewDeviceOfTheChild()
    {
        f->startSignedIn();
        seedDevices();
        f->router()->go(QStringLiteral("/parent/devices/pair"));
        auto *page = f->show(new PairCodeScreen(f->host()));
        // The page can tell a new device from a known one only by what the list held before, so
        // the tablet already bound to c1 must not count as the pairing.
        press(page->createButton());
        QVERIFY(QTest::qWaitFor([&] { return page->code().has_value(); }, 5000));
        f->settle();
        // The starting count for this test; the waits below ask for one and then two loads beyond
        // it.
        const int lists = int(f->server().requestsTo("GET", QStringLiteral("/parent/devices")).size());

        // A rename elsewhere moves the counter, but no device came.
        QJsonObject renamed = f->controls()->devices.at(2).toObject();
        // QJsonArray hands out copies, so the changed record has to be put back with replace() to
        // reach the server's list.
        renamed.insert("name", "旧手机");
        f->controls()->devices.replace(2, renamed);
        f->controls()->pushEvent({{"type", "devices"}});
        waitForRequests("GET", QStringLiteral("/parent/devices"), lists + 1);
        f->settle();
        // The request alone proves little; the page must have read the new list and still be on
        // its route with the code on show.
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/devices/pair"));
        QVERIFY(page->codeText()->isVisible());

        // Another child's new device is not this pairing either.
        f->controls()->devices.append(
            QJsonObject{{"id", "dev-c2"}, {"kind", "child"}, {"childId", "c2"}, {"online", true}});
        f->advance(AppState::kLiveReloadIntervalMs);  // device lists are read again once per interval
        f->controls()->pushEvent({{"type", "devices"}});
        waitForRequests("GET", QStringLiteral("/parent/devices"), lists + 2);
        f->settle();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/devices/pair"));

        // The chosen child's new device is.
        f->controls()->devices.append(
            QJsonObject{{"id", "dev-new"}, {"kind", "child"}, {"childId", "c1"}, {"online", true}});
        // Without this step the interval since the last reading would not be over, and the pushed
        // event would not lead to a fresh list in time.
        f->advance(AppState::kLiveReloadIntervalMs);
        // Another event type than before: a change of a device's mode must also lead the page to
        // look at the list.
        f->controls()->pushEvent({{"type", "device_mode"}});
        QVERIFY(QTest::qWaitFor([&] { return f->router()->currentPath() == QStringLiteral("/parent/devices"); }, 5000));
        QVERIFY(f->toasts().contains(QStringLiteral("孩子的设备已绑定")));
    }

    void expiredCodeNoticesNothing()
    {
        f->startSignedIn();
        seedDevices();
        f->router()->go(QStringLiteral("/parent/devices/pair"));
        auto *page = f->show(new PairCodeScreen(f->host()));
        press(page->createButton());
        QVERIFY(QTest::qWaitFor([&] { return page->code().has_value(); }, 5000));
        // Moves 601 s on, one second more than ten minutes, so the code has run out before the new
        // device appears.
        f->clock()->advance(601 * 1000);
        f->settle();
        const int lists = int(f->server().requestsTo("GET", QStringLiteral("/parent/devices")).size());
        f->controls()->devices.append(QJsonObject{{"id", "dev-late"}, {"kind", "child"}, {"childId", "c1"}});
        // The expected result is that no request is sent, which cannot be waited for. The revision
        // shows instead that the event has reached the state; without it the count could be
        // compared before anything had happened.
        const int revision = f->state()->devicesRevision();
        f->controls()->pushEvent({{"type", "devices"}});
        QVERIFY(QTest::qWaitFor([&] { return f->state()->devicesRevision() > revision; }, 5000));
        f->settle();
        // Exactly the old count: an expired code makes the page stop asking, even though a fitting
        // device is now in the list.
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/parent/devices")).size(), lists);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/devices/pair"));
    }

    void copiedCodeLeavesWithThePage_data()
    {
        QTest::addColumn<bool>("copiedElse");
        QTest::newRow("still there") << false;
        QTest::newRow("something else copied") << true;
    }
    void copiedCodeLeavesWithThePage()
    {
        QFETCH(bool, copiedElse);
        f->startSignedIn();
        // Puts a known text in the clipboard first, so the copy below has something to replace and
        // nothing from another test is mistaken for it.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        auto *page = f->show(new PairCodeScreen(f->host()));
        press(page->createButton());
        QVERIFY(QTest::qWaitFor([&] { return page->code().has_value(); }, 5000));
        f->settle();
        QVERIFY(Semantics::activate(page->codeText()));
        // The clipboard gets the plain digits, without the spaces shown on the page.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("482913"));
        QVERIFY(f->toasts().contains(QStringLiteral("已复制绑定码")));
        if (copiedElse)
            QGuiApplication::clipboard()->setText(QStringLiteral("a note"));
        // Leaving the page is what triggers the tidying up, so the page is deleted here while the
        // fixture and its clipboard live on.
        delete page;
        // The clipboard is emptied only if it still holds the code; a note copied since then is
        // left alone. The text from before the copy is not brought back, so the result is empty
        // and not "earlier".
        QCOMPARE(QGuiApplication::clipboard()->text(), copiedElse ? QStringLiteral("a note") : QString());
    }

    // ---- the pair sign-in

    void waitAfterWrongCodes_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("seconds");
        // Two mistakes are free. From the third on the wait starts at 30 s and doubles: 60 s for
        // the fourth, 240 s for the sixth. The seventh would give 480 s and is held at 300. The
        // row for 40 guards the arithmetic, since 30 × 2^37 does not fit in a 32-bit int.
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 0;
        QTest::newRow("3") << 3 << 30;
        QTest::newRow("4") << 4 << 60;
        QTest::newRow("6") << 6 << 240;
        QTest::newRow("7") << 7 << 300;
        QTest::newRow("40") << 40 << 300;
    }
    void waitAfterWrongCodes()
    {
        QFETCH(int, wrong);
        QFETCH(int, seconds);
        QCOMPARE(PairLoginScreen::waitAfter(wrong), seconds);
    }

    void demoPairingSaysSo()
    {
        f->startDemo();
        auto *page = f->show(new PairLoginScreen(f->host()));
        QCOMPARE(page->pad()->props().keySize, 60.8);  // 760 × 0.08
        QVERIFY_COMPOSED(f->host(), QStringLiteral("pair_login.empty"));
        QVERIFY_KEYBOARD(f->host());
        // Deleting with nothing entered has to be harmless and leave the entry empty.
        page->removeDigit();
        QCOMPARE(page->entered(), QString());
        // There is no confirm key: the sixth digit submits the code by itself.
        for (const char *d : {"1", "2", "3", "4", "5", "6"})
            page->pad()->props().onDigit(QString::fromLatin1(d));
        f->settle();
        QCOMPARE(page->message().value_or(QString()), QStringLiteral("演示模式不需要绑定"));
        QVERIFY(page->error());
        // A refused code is cleared at once, so the next digit starts a new entry instead of
        // adding to the old one.
        QCOMPARE(page->entered(), QString());
        QVERIFY(page->dots()->props().error);
        QVERIFY(Haptics::record().contains(HapticKind::mediumImpact));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("pair_login.failed"));

        // The next digit clears the error look; the message stays.
        page->pad()->props().onDigit(QStringLiteral("9"));
        // Two separate states: the error look on the dots ends with the next digit, but the reason
        // stays readable while the code is typed again.
        f->settle();
        QVERIFY(!page->error());
        QCOMPARE(page->messageLine()->text(), QStringLiteral("演示模式不需要绑定"));
    }

    void pairingSignsInAndWaitsAfterWrongCodes()
    {
        f->startSignedOut();
        // Tells the fake server which child a correct code signs in; the last check of this test
        // compares against it.
        f->family()->pairChildId = ParentAreaFixture::kChild;
        auto *page = f->show(new PairLoginScreen(f->host()));
        // Captures page by reference, which matters further down: after the page is deleted and
        // made again, the same helper types on the new one.
        auto type = [&](const QString &code) {
            for (const QChar c : code)
                page->pad()->props().onDigit(QString(c));
        };

        // Digits while the server answers are ignored.
        f->server().once(
            "POST", QStringLiteral("/auth/pair"),
            FakeReply::error(400, QJsonObject{{"code", "invalid_code"}, {"message", "绑定码无效"}}).held());
        type(QStringLiteral("111111"));
        waitForRequests("POST", QStringLiteral("/auth/pair"), 1);
        QVERIFY(page->busy());
        // The keypad is switched off while the request runs, yet the next lines call its callback
        // directly, so the page itself also has to turn the digit away.
        QVERIFY(!page->pad()->props().enabled);
        type(QStringLiteral("2"));
        QCOMPARE(page->entered(), QStringLiteral("111111"));
        f->server().releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return !page->busy(); }, 5000));
        QCOMPARE(page->message().value_or(QString()), QStringLiteral("绑定码无效"));

        // The third wrong code makes the keypad wait.
        for (int i = 2; i <= 3; ++i) {
            // These two attempts use no prepared reply; the fake server refuses 111111 on its own,
            // as it is not the family's code.
            type(QStringLiteral("111111"));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Both conditions are needed. The count proves that this round's code was
                    // sent, and the end of busy proves that its answer was handled; either alone
                    // could hold too early.
                    return f->server().requestsTo("POST", QStringLiteral("/auth/pair")).size() == i && !page->busy();
                },
                5000));
            f->settle();
        }
        // The first mistake came from the held reply and two from the loop, which makes three and
        // so 30 s by waitAfter().
        QCOMPARE(page->waitSeconds(), 30);
        QVERIFY(!page->pad()->props().enabled);
        QCOMPARE(page->messageLine()->text(), QStringLiteral("错误次数太多，请 30 秒后再试"));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("pair_login.waiting"));
        // As with a running request, a digit typed during the wait must be dropped, not kept for
        // later.
        type(QStringLiteral("6"));
        QCOMPARE(page->entered(), QString());

        // Coming back to the page does not start over.
        delete page;
        page = f->show(new PairLoginScreen(f->host()));
        // The wait is kept outside the page object, so a new page takes it over. The check asks
        // only that some of it is left, not for an exact number.
        QVERIFY(page->waitSeconds() > 0);
        // Passes the full 30 s, after which the keypad has to open by itself without a new page or
        // a tap.
        f->advance(30 * 1000);
        QVERIFY(page->pad()->props().enabled);
        QCOMPARE(page->waitSeconds(), 0);

        // The right code works at the first try after the wait; the earlier mistakes delay the
        // sign-in but do not block it.
        type(f->family()->pairCode);
        QVERIFY(QTest::qWaitFor([&] { return f->router()->currentPath() == QStringLiteral("/child/home"); }, 5000));
        // Being on the child's home page is not enough: the state must also be bound to the child
        // the server named.
        QCOMPARE(f->state()->boundChildId(), std::optional<QString>(ParentAreaFixture::kChild));
    }
};

PELLORIA_TEST(TestDevicesScreens)

}  // namespace tst_devices_screens

#include "tst_devices_screens.moc"
