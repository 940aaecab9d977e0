// The privacy pages of the parent area in demonstration mode and against the
// fake family backend: the privacy page and its rows, the personal data export
// (file name, two-space JSON, 0600, failures told), the recordings list, and
// closing the account behind a fresh PIN check that no location can fake,
// after which nothing of the family is left in the data and cache folders.
#include "screens/gate/gate_screen.h"
#include "screens/parent/account_close_screen.h"
#include "screens/parent/personal_data_export.h"
#include "screens/parent/privacy_screen.h"
#include "screens/parent/recordings_screen.h"

#include "app/app_routes.h"
#include "app/app_state_binding.h"
#include "core/audio_cache.h"
#include "core/media_cache.h"
#include "file_mode.h"
#include "keyboard_walk.h"
#include "parent_area_fixture.h"
#include "platform/platform.h"
#include "test_runner.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/row_group.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tst_privacy_pages {

namespace {

// Calls the row's callback directly instead of sending a mouse event, so it checks what the row
// does and not where it lies. A row without a callback is one that is off, and the failure names
// its index. A failed QVERIFY returns from this helper alone: the calling test is marked as failed
// but runs on.
void tapRow(RowGroup *group, int index)
{
    QVERIFY(group && index < group->rows().size());
    // The callback is copied before it runs, so a tap that rebuilds the rows cannot destroy the
    // callable while it is still being executed.
    const auto onTap = group->rows().at(index)->props().onTap;
    QVERIFY2(onTap, qPrintable(QStringLiteral("row %1 is off").arg(index)));
    onTap();
}

// Every file below folder, as paths relative to it (folders end in "/").
QStringList privacyListing(const QString &folder)
{
    // Hidden and system entries are asked for too, and folders count as well as files, so a dot
    // file or an emptied subfolder left behind shows up. A folder that does not exist gives an
    // empty list, the same as one that is empty.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // For a folder holding media/m-1 this gives two entries, "media/" and "media/m-1". The
        // slash tells a folder from a file of the same name.
        out << QDir(folder).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    // QDirIterator promises no order, so the list is sorted to let two listings be compared with
    // QCOMPARE.
    out.sort();
    return out;
}

// Makes the missing parent folders, then writes the file, replacing what an existing one held. The
// bytes reach the disk at the latest when the QFile goes out of scope. Its checks return from this
// helper alone, as in tapRow().
void plant(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"))
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestPrivacyPages : public QObject
{
    Q_OBJECT

private:
    // Made new by init() and dropped by cleanup() around every test function and every data row,
    // so no state, preference or planted file of one run is seen by the next.
    std::unique_ptr<ParentAreaFixture> f;

    template<class S>
    S *open(S *page)
    {
        // The page is shown first and built at once, so the caller can read its rows and buttons
        // straight away. The same pointer comes back with its own type, which lets a test write
        // open(new PrivacyScreen(...)) and keep the result.
        f->show(page);
        page->ensureBuilt();
        return page;
    }

    // These folders are asked of the fixture's platform at every call, so they belong to the
    // current fixture and stay right after init() has made another.
    QString documents() const { return f->platform()->dirs().documentsDirectory(); }
    QString support() const { return f->platform()->dirs().applicationSupportDirectory(); }
    QString temporary() const { return f->platform()->dirs().temporaryDirectory(); }

    QStringList exports() const
    {
        // Gives file names without their folder. A missing documents folder gives an empty list,
        // not an error.
        return QDir(documents()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }

    // Runs one export from the privacy page and waits until it ends.
    void exportOnce(PrivacyScreen *page)
    {
        // Calls the page's method and not the row's tap, so it also works while the row is off.
        page->startExport();
        // Waits in real time with the event loop running, since the export ends later than the
        // call that starts it. The settle() after it comes before the callers read the toasts.
        QTRY_VERIFY(!page->exporting());
        f->settle();
    }

    // A family's traces on disk: cached pictures and audio, a recorded take
    // and an exported poster in the private temporary folder.
    void plantTraces()
    {
        // The four files cover both folders that closing must empty, and "sub/poster.png" makes
        // sure that nested folders are cleared too and not just the files at the top.
        plant(support() + QStringLiteral("/media/m-1"));
        plant(support() + QStringLiteral("/audio_cache/n-1.audio"));
        plant(temporary() + QStringLiteral("/rec-1772443800000.wav"));
        plant(temporary() + QStringLiteral("/sub/poster.png"));
    }

    // A take with a recording of `seconds` on page index of book.
    static void withRecording(const BookPtr &book, int index, int seconds)
    {
        // The index counts from 1 as the page numbers on screen do, so index 1 is pages[0], and 0
        // must not be passed. The reference matters: the recording has to land in the book itself,
        // not in a copy of the page.
        StoryPage &page = book->pages[index - 1];
        page.rec = QStringLiteral("rec-") + page.id;
        page.recSec = seconds;
    }

private slots:
    void init()
    {
        // The fixture has to exist before the two caches are configured.
        f = std::make_unique<ParentAreaFixture>();
        // The caches resolve their folders from the fixture's platform.
        MediaCache::configureForTests(QString(), nullptr);
        AudioCache::configureForTests(QString(), nullptr);
    }
    void cleanup()
    {
        // The caches are set through static calls and therefore outlast the fixture. Configuring
        // them again after it is gone keeps one test's cache set-up from reaching the next.
        f.reset();
        MediaCache::configureForTests(QString(), nullptr);
        AudioCache::configureForTests(QString(), nullptr);
    }

    // ---- the privacy page

    void shownValue_data()
    {
        // An absent value and one that is present but empty are two different states of the
        // optional, so each has its own row. Both must give the placeholder, while a set value
        // comes back unchanged, including its space and digit.
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << std::optional<QString>() << "待填正式信息";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "待填正式信息";
        QTest::newRow("set") << std::optional<QString>(QStringLiteral("星河 2")) << "星河 2";
    }
    void shownValue()
    {
        QFETCH(std::optional<QString>, configured);
        QFETCH(QString, shown);
        QCOMPARE(PrivacyScreen::shownValue(configured, QStringLiteral("待填正式信息")), shown);
    }

    void privacyPageAndRows()
    {
        // Rows are found by position, so their order is part of what is checked: 0 recordings, 2
        // close, 3 agreement, 4 rules, 5 report. Row 1 is left out because it starts an export,
        // which the tests further down cover.
        f->startDemo();
        auto *page = open(new PrivacyScreen(f->host()));
        QCOMPARE(page->links()->rows().size(), 6);
        QVERIFY_COMPOSED(page, QStringLiteral("privacy"));
        QVERIFY_KEYBOARD(page);

        tapRow(page->links(), 0);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/settings/privacy/recordings"));
        // The page outlives the navigation of the fixture's router, so the next row can be tapped
        // without going back first.
        tapRow(page->links(), 2);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/settings/privacy/close"));
        tapRow(page->links(), 3);
        f->settle();
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("协议全文待法务定稿后接入")});
        // Ten seconds of the fixture's clock lie between the two toasts. The next check asks only
        // that the second text is in the list, whatever else is still there.
        f->advance(10'000);
        tapRow(page->links(), 4);
        f->settle();
        QVERIFY(f->toasts().contains(QStringLiteral("规则全文待法务定稿后接入")));
        tapRow(page->links(), 5);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/report"));
    }

    // ---- the personal data export

    void exportJsonForm()
    {
        // The keys are written here in alphabetical order because QJsonObject keeps them sorted,
        // and the expected text follows that order. The values cover the special cases: an empty
        // array, an empty object, non-ASCII text with quotes inside, nesting, and null from a
        // default QJsonValue.
        const QJsonObject data{{QStringLiteral("a"), QJsonArray()},
                               {QStringLiteral("b"), QJsonObject()},
                               {QStringLiteral("n"), QStringLiteral("小米 \"月亮\"")},
                               {QStringLiteral("x"),
                                QJsonArray{1, QJsonObject{{QStringLiteral("y"), true}}, QJsonValue()}}};
        const QString expected = QStringLiteral("{\n"
                                                "  \"a\": [],\n"
                                                "  \"b\": {},\n"
                                                "  \"n\": \"小米 \\\"月亮\\\"\",\n"
                                                "  \"x\": [\n"
                                                "    1,\n"
                                                "    {\n"
                                                "      \"y\": true\n"
                                                "    },\n"
                                                "    null\n"
                                                "  ]\n"
                                                "}\n");
        QCOMPARE(personalDataJson(data), expected);
    }

    void exportInDemo()
    {
        f->startDemo();
        const BookPtr book = f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("第一页")},
                                        true);
        auto *page = open(new PrivacyScreen(f->host()));
        exportOnce(page);

        // The name is worked out after the export from the clock's present time. That matches only
        // because nothing advances the fixture's clock in between.
        const QString name = QStringLiteral("Pelloria-数据导出-") + QString::number(f->clock()->nowMs())
                             + QStringLiteral(".json");
        // Comparing the whole list also shows that one export leaves exactly one JSON file.
        QCOMPARE(exports(), QStringList{name});
        const QString path = documents() + QLatin1Char('/') + name;
        // Read and write for the owner and nothing for group or others, as the file holds the
        // family's data.
        QCOMPARE(fileMode(path), 0600);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Checks order and indentation in the raw bytes: "books" sorts before "children", and the
        // indent grows from two spaces for the key to four for the array element and six for the
        // book's first key.
        QVERIFY(bytes.startsWith("{\n  \"books\": [\n    {\n      \""));
        const QJsonObject written = QJsonDocument::fromJson(bytes).object();
        // The expected array holds the first child alone, so this also relies on the demonstration
        // family having exactly one.
        QCOMPARE(written.value(QLatin1String("children")).toArray(),
                 QJsonArray{f->state()->children().first().toJson()});
        QCOMPARE(written.value(QLatin1String("books")).toArray(), QJsonArray{book->toJson()});
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("已导出到 App 文档目录：") + name});
    }

    void exportAgainstBackendIsTheServersAnswer()
    {
        f->startSignedIn();
        // The answer differs in shape from the demonstration export: it has "account" and
        // "reports" and no "books". Finding exactly this object in the file shows that the reply
        // is written and not data gathered from the app's state.
        const QJsonObject answer{{QStringLiteral("account"),
                                  QJsonObject{{QStringLiteral("phone"), f->family()->phone}}},
                                 {QStringLiteral("children"), f->family()->children},
                                 {QStringLiteral("reports"), QJsonArray()}};
        // The reply is held back until releaseHeld(), which keeps the export in progress long
        // enough to look at the page meanwhile.
        f->server().once("GET", QStringLiteral("/account/export"), FakeReply::json(answer).held());
        auto *page = open(new PrivacyScreen(f->host()));
        page->startExport();
        QVERIFY(f->server().waitForRequests(1));
        // A request that has arrived may not be parked yet. Waiting for the held reply makes sure
        // that there is one to release later.
        QTRY_COMPARE(f->server().heldCount(), 1);
        page->ensureBuilt();
        // The row is off while the request runs: a second tap asks nothing.
        ParentRow *row = page->links()->rows().at(1);
        // The row was fetched after ensureBuilt(), so these are the props of the export in
        // progress: no callback, and a subtitle that tells what is going on.
        QVERIFY(!row->props().onTap);
        QCOMPARE(row->props().subtitle, std::optional<QString>(QStringLiteral("正在导出…")));
        QVERIFY(row->props().divider);
        QVERIFY_COMPOSED(page, QStringLiteral("privacy.exporting"));
        // Goes past the switched-off row and calls the method itself, so the guard inside
        // startExport() is tested as well. The request count below must stay at one.
        page->startExport();
        f->settle();
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/account/export")).size(), 1);

        f->server().releaseHeld();
        QTRY_VERIFY(!page->exporting());
        QCOMPARE(exports().size(), 1);
        QFile file(documents() + QLatin1Char('/') + exports().first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Both sides are compared as parsed objects, because key order and spacing are not part of
        // the server's answer.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), answer);
        // The rows are built again before the check, and the export row must have its callback
        // back, so another export can be started.
        page->ensureBuilt();
        QVERIFY(page->links()->rows().at(1)->props().onTap);
    }

    void failedExportIsTold_data()
    {
        QTest::addColumn<bool>("refusedByServer");
        QTest::addColumn<QString>("toast");
        // This text is also what the fake server sends with its 429, so the row shows that the
        // server's own message reaches the parent. The other row has no server and expects the
        // app's general wording.
        QTest::newRow("server refuses") << true << "导出太频繁，请稍后";
        QTest::newRow("documents not writable") << false << "导出失败，请稍后再试";
    }
    void failedExportIsTold()
    {
        QFETCH(bool, refusedByServer);
        QFETCH(QString, toast);
        if (refusedByServer) {
            f->startSignedIn();
            f->server().once("GET", QStringLiteral("/account/export"),
                             FakeReply::error(429, QJsonObject{{QStringLiteral("message"), toast}}));
        } else {
            // A file where the folder should be: no file can be made in it,
            // whoever runs the test.
            f->startDemo();
            // The folder has to be removed first, since a file cannot be opened for writing at a
            // path that is a directory. plant() then makes only the parent folder and puts a plain
            // file in its place.
            QVERIFY(QDir(documents()).removeRecursively());
            plant(documents());
        }
        auto *page = open(new PrivacyScreen(f->host()));
        exportOnce(page);
        QCOMPARE(f->toasts(), QStringList{toast});
        // Searches the whole platform root and not just the documents folder. The filter matches
        // ".json" anywhere in the path, so a leftover such as "x.json.tmp" would be found too.
        const QStringList written = privacyListing(f->platform()->dirs().root()).filter(QStringLiteral(".json"));
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u' ')));
    }

    // ---- the recordings list

    void recordingsList()
    {
        f->startDemo();
        // The books are added with 600 and 60 as their last argument, and the one with 60 must
        // come first in the list although it was added second.
        const BookPtr older = f->addBook(QStringLiteral("b-old"), QStringLiteral("月亮船"),
                                         {QStringLiteral("一"), QStringLiteral("二")}, true, 600);
        // This book has no title, so its row is expected to say "草稿" in place of one.
        const BookPtr newer = f->addBook(QStringLiteral("b-new"), QString(),
                                         {QStringLiteral("一"), QStringLiteral("二")}, false, 60);
        // One page of two is recorded in each book, so four pages must give two rows. The lengths
        // test the time format: 65 seconds become 01:05, and 5 seconds become 00:05.
        withRecording(older, 1, 65);
        withRecording(newer, 2, 5);
        auto *page = open(new RecordingsScreen(f->host()));
        QCOMPARE(page->note()->text(), QStringLiteral("小米的原始录音。删除某一段录音会保留绘本插画和文字。"));
        QVERIFY(page->rows());
        QVERIFY(!page->emptyCard()->isVisible());
        QCOMPARE(page->rows()->rows().size(), 2);
        QCOMPARE(page->rows()->rows().at(0)->props().title, QStringLiteral("草稿 · 第 2 页"));
        QCOMPARE(page->rows()->rows().at(0)->props().subtitle,
                 std::optional<QString>(QStringLiteral("00:05 · 删除这段录音")));
        QCOMPARE(page->rows()->rows().at(1)->props().title, QStringLiteral("月亮船 · 第 1 页"));
        QCOMPARE(page->rows()->rows().at(1)->props().subtitle,
                 std::optional<QString>(QStringLiteral("01:05 · 删除这段录音")));
        QVERIFY_COMPOSED(page, QStringLiteral("privacy.recordings"));
        QVERIFY_KEYBOARD(page);

        // Row 1 belongs to the titled book. The path carries its book id and page id, and the
        // "back" query brings the parent to this list again after the deletion.
        tapRow(page->rows(), 1);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/b-old/recordings/b-old-p1/delete"));
        QCOMPARE(f->router()->currentLocation().queryValue(QStringLiteral("back")),
                 std::optional<QString>(QStringLiteral("/parent/settings/privacy/recordings")));

        // Deleted elsewhere: the list follows the state.
        f->state()->deleteRecording(QStringLiteral("b-old"), QStringLiteral("b-old-p1"));
        // With the second recording gone as well, the list has nothing left: rows() turns null and
        // the empty card takes its place.
        f->state()->deleteRecording(QStringLiteral("b-new"), QStringLiteral("b-new-p2"));
        f->settle();
        page->ensureBuilt();
        QVERIFY(!page->rows());
        QVERIFY(page->emptyCard()->isVisible());
    }

    void recordingsWithoutChild()
    {
        f->startDemo();
        // Emptied before the page is made, so the page sees no child from its first build on. The
        // note then begins with "的", the name in front of it being simply left out.
        f->state()->children().clear();
        auto *page = open(new RecordingsScreen(f->host()));
        QCOMPARE(page->note()->text(), QStringLiteral("的原始录音。删除某一段录音会保留绘本插画和文字。"));
        QVERIFY(!page->rows());
        QVERIFY(page->emptyCard()->isVisible());
        // Soft declares no meta-object of its own: findChildren<Soft *> would take any text.
        QList<Soft *> texts;
        for (TextBlock *block : page->emptyCard()->findChildren<TextBlock *>()) {
            // dynamic_cast goes by the C++ type, so it can tell a Soft from another TextBlock
            // where a meta-object lookup cannot.
            if (auto *soft = dynamic_cast<Soft *>(block))
                texts << soft;
        }
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->text(), QStringLiteral("没有保存的录音。"));
        QVERIFY_COMPOSED(page, QStringLiteral("privacy.recordings.empty"));
        QVERIFY_KEYBOARD(page);
    }

    // ---- closing the account

    void typedLocationDoesNotSkipThePin_data()
    {
        // "%31" is the percent-encoded "1", so a parameter that is compared before or after
        // decoding is covered. The last row has no parameter and gives the behaviour the other two
        // must match.
        QTest::addColumn<QString>("location");
        QTest::newRow("verified=1") << "/parent/settings/privacy/close?verified=1";
        QTest::newRow("encoded") << "/parent/settings/privacy/close?verified=%31";
        QTest::newRow("plain") << "/parent/settings/privacy/close";
    }
    void typedLocationDoesNotSkipThePin()
    {
        QFETCH(QString, location);
        f->startSignedIn();
        // The application's own route table and guards over the real state.
        std::unique_ptr<Router> app(buildRouter(bindAppState(f->state()).routes));
        app->setHost(f->host());
        RootScope::attach(f->host())->setNavigator(app.get());
        app->start(location);
        f->settle();
        QCOMPARE(app->currentPath(), QStringLiteral("/parent/settings/privacy/close"));
        // The cast gives null if the guards led to another screen, so the check after it must come
        // before any use of the page.
        auto *page = qobject_cast<AccountCloseScreen *>(app->currentScreen());
        QVERIFY(page);
        page->ensureBuilt();
        QCOMPARE(page->mainButton()->props().label, QStringLiteral("重新验证家长身份"));
        QCOMPARE(page->mainButton()->props().kind, AdultButtonKind::primary);
        // Called directly, so the refusal is tested in confirm() itself and not just in the label
        // on the button.
        page->confirm();  // without a fresh check nothing is sent
        f->settle();
        QVERIFY(f->server().requestsTo("POST", QStringLiteral("/account/close")).isEmpty());
        QVERIFY(!f->family()->closed);

        page->mainButton()->props().onTap();
        f->settle();
        QCOMPARE(app->currentPath(), QStringLiteral("/gate"));
        // The gate learns from these two values that this is a repeated check and where to go
        // afterwards. The return path carries no "verified" parameter, even when the typed
        // location had one.
        QCOMPARE(app->currentLocation().queryValue(QStringLiteral("destination")),
                 std::optional<QString>(QStringLiteral("reverify")));
        QCOMPARE(app->currentLocation().queryValue(QStringLiteral("then")),
                 std::optional<QString>(QStringLiteral("/parent/settings/privacy/close")));
        // The local router dies at the end of this function, so the scope gets the fixture's
        // router back before its pointer would dangle.
        RootScope::attach(f->host())->setNavigator(f->router());
    }

    void closeThroughTheGateLandsOnSignIn()
    {
        f->startSignedIn();
        plantTraces();
        std::unique_ptr<Router> app(buildRouter(bindAppState(f->state()).routes));
        app->setHost(f->host());
        RootScope::attach(f->host())->setNavigator(app.get());
        // Each change of state makes the router look at its location again. The router is also the
        // context object, so the connection ends with it and the captured reference is not used
        // afterwards.
        connect(f->state(), &AppState::notified, app.get(), [&app] { app->refresh(); });
        app->start(QStringLiteral("/parent/settings/privacy/close?verified=1"));
        f->advance(300);
        auto *page = qobject_cast<AccountCloseScreen *>(app->currentScreen());
        QVERIFY(page);
        page->ensureBuilt();
        page->mainButton()->props().onTap();
        f->advance(300);
        auto *gate = qobject_cast<GateScreen *>(app->currentScreen());
        QVERIFY(gate);
        QCOMPARE(gate->props().destination, QStringLiteral("reverify"));
        // Digits go in one at a time as one-character strings. Nothing is pressed after the last
        // one: the gate checks the PIN by itself once it is complete.
        for (const QChar digit : *f->controls()->pin)
            gate->digit(QString(digit));
        // The answer to the PIN check arrives later, so the return to the closing page is waited
        // for.
        QTRY_COMPARE(app->currentPath(), QStringLiteral("/parent/settings/privacy/close"));
        QVERIFY(f->state()->reverified());
        f->advance(300);
        // The screen is fetched again, since the pointer from before the gate belongs to a page
        // that has been left.
        page = qobject_cast<AccountCloseScreen *>(app->currentScreen());
        QVERIFY(page);
        page->ensureBuilt();
        QCOMPARE(page->mainButton()->props().label, QStringLiteral("确认注销账号"));
        QVERIFY_COMPOSED(page, QStringLiteral("account-close.after-gate"));

        page->mainButton()->props().onTap();
        QTRY_COMPARE(app->currentPath(), QStringLiteral("/onboarding/login"));
        QTRY_VERIFY(f->family()->closed);
        // Twenty seconds give delayed saves time to run before the folders are listed, so anything
        // written back after the closing would be found.
        f->advance(20'000);
        QCOMPARE(privacyListing(support()), QStringList());
        QCOMPARE(privacyListing(temporary()), QStringList());
        // The device id is the one preference that outlives the account. Comparing the complete
        // key list makes any other leftover fail the test.
        QCOMPARE(f->platform()->preferences().entries().keys(), QStringList{AppState::kDeviceIdKey});
        RootScope::attach(f->host())->setNavigator(f->router());
    }

    void freshCheckIsShortAndOneShot()
    {
        f->startDemo();
        f->state()->openParentAccess();
        auto *page = open(new AccountCloseScreen(f->host()));
        QVERIFY_COMPOSED(page, QStringLiteral("account-close.check"));
        QVERIFY_KEYBOARD(page);

        // Granted while the page is already open: it has to follow the state and change from
        // asking for the check to the red confirming button.
        f->state()->grantReverification();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->mainButton()->props().label, QStringLiteral("确认注销账号"));
        QCOMPARE(page->mainButton()->props().kind, AdultButtonKind::danger);
        QVERIFY_COMPOSED(page, QStringLiteral("account-close.confirm"));
        QVERIFY_KEYBOARD(page);

        // Good for a short time only.
        f->advance(AppState::kReverifySeconds * 1000);
        page->ensureBuilt();
        QVERIFY(!f->state()->reverified());
        QCOMPARE(page->mainButton()->props().label, QStringLiteral("重新验证家长身份"));

        // Gone with parent access.
        f->state()->openParentAccess();
        // A new grant, because the earlier one has run out. Closing parent access must withdraw it
        // at once, without any time passing.
        f->state()->grantReverification();
        f->state()->closeParentAccess();
        QVERIFY(!f->state()->reverified());

        // Used once.
        f->state()->openParentAccess();
        f->state()->grantReverification();
        // Taking the check also uses it up, so the second call returns false although no time has
        // passed. One PIN entry is therefore good for one attempt.
        QVERIFY(f->state()->takeReverification());
        QVERIFY(!f->state()->takeReverification());
    }

    void closingInDemoLeavesNothing()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        // Marks the state as changed so that it gets saved.
        f->state()->changed();
        f->settle();
        plantTraces();
        // The saved state must be there before the closing, otherwise its absence afterwards would
        // prove nothing.
        QVERIFY(f->platform()->preferences().entries().contains(AppState::kStateKey));
        f->state()->openParentAccess();
        // Parent access is opened before the grant, since closing that access takes a grant away.
        f->state()->grantReverification();
        auto *page = open(new AccountCloseScreen(f->host()));
        page->confirm();
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(!f->state()->signedIn());
        QVERIFY(f->state()->children().isEmpty());
        QVERIFY(f->state()->books().isEmpty());

        // Time goes on (the usage clock, coalesced saves): nothing is written back.
        f->advance(20'000);
        QCOMPARE(privacyListing(support()), QStringList());
        QCOMPARE(privacyListing(temporary()), QStringList());
        const QMap<QString, QString> kept = f->platform()->preferences().entries();
        QCOMPARE(kept.keys(), QStringList{AppState::kDeviceIdKey});
        // The secure store is separate from the preferences and has to be emptied too. Nothing is
        // kept there, not even a device id.
        QVERIFY(f->platform()->secureStore().entries().isEmpty());
    }

    void closingAgainstBackend()
    {
        f->startSignedIn();
        f->state()->grantReverification();
        // Held so that the page can be examined between the request and its answer.
        f->server().once("POST", QStringLiteral("/account/close"),
                         FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        plantTraces();
        auto *page = open(new AccountCloseScreen(f->host()));
        page->confirm();
        QTRY_COMPARE(f->server().heldCount(), 1);
        page->ensureBuilt();
        QVERIFY(page->closing());
        QVERIFY(!page->mainButton()->props().onTap);
        // Cancel is off as well as the main button, because a request already sent cannot be
        // called back.
        QVERIFY(!page->cancelButton()->props().onTap);
        // A second confirm during the closing must not send another request, as the count below
        // shows.
        page->confirm();
        f->settle();
        QCOMPARE(f->server().requestsTo("POST", QStringLiteral("/account/close")).size(), 1);
        const FakeRequest sent = f->server().requestsTo("POST", QStringLiteral("/account/close")).first();
        // The body is an empty JSON object: neither the PIN nor any account detail is sent along.
        QCOMPARE(sent.json(), QJsonValue(QJsonObject()));

        f->server().releaseHeld();
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(!f->state()->signedIn());
        f->advance(20'000);
        QCOMPARE(privacyListing(support()), QStringList());
        QCOMPARE(privacyListing(temporary()), QStringList());
        QCOMPARE(f->platform()->preferences().entries().keys(), QStringList{AppState::kDeviceIdKey});
    }

    void refusedClosingChangesNothing()
    {
        f->startSignedIn();
        f->state()->grantReverification();
        f->server().once("POST", QStringLiteral("/account/close"),
                         FakeReply::error(409, QJsonObject{
                                                   {QStringLiteral("message"), QStringLiteral("还有未完成的订单")}}));
        plantTraces();
        // Taken after planting, so the comparison at the end covers the planted files and whatever
        // the app keeps in these folders itself.
        const QStringList before = privacyListing(support()) + privacyListing(temporary());
        auto *page = open(new AccountCloseScreen(f->host()));
        page->confirm();
        QTRY_VERIFY(!page->closing());
        f->settle();
        // The message from the 409 reply is shown to the parent word for word.
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("还有未完成的订单")});
        QVERIFY(f->state()->signedIn());
        QCOMPARE(f->state()->children().size(), 1);
        // Equality of the two listings means that nothing was removed and also that nothing was
        // added.
        QCOMPARE(privacyListing(support()) + privacyListing(temporary()), before);
        // The check was used by the attempt: another one is asked for.
        page->ensureBuilt();
        QCOMPARE(page->mainButton()->props().label, QStringLiteral("重新验证家长身份"));
    }
};

PELLORIA_TEST(TestPrivacyPages)

}  // namespace tst_privacy_pages

#include "tst_privacy_pages.moc"
