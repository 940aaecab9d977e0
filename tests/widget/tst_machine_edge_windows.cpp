// The machine's edges in the window: the sign-in page after the server signed
// the device out, the first screen after a stored state that could not be
// read completely, the parent area bringing its kept copy back, and the page
// shown when the data folder cannot be written. Each composed with every
// visible control checked, at the window's minimum size too, and worked with
// the keyboard.
#include "app/data_folder_page.h"
#include "data/app_state.h"
#include "screens/onboarding/login_screen.h"
#include "screens/parent/privacy_screen.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/selectable_text.h"
#include "widgets/text_block.h"

#include "keyboard_demo_window.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "window_composition.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

namespace tst_machine_edge_windows {

namespace {

// A family's stored state, in the order the application writes it: a child,
// two books, the PIN 1234.
QString machineEdgesDocument()
{
    const auto compact = [](const QJsonObject &object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    const QJsonObject child{{QStringLiteral("id"), QStringLiteral("c1")},
                            {QStringLiteral("nickname"), QStringLiteral("乐乐")},
                            {QStringLiteral("age"), QStringLiteral("younger")},
                            {QStringLiteral("avatar"), QStringLiteral("🐻")},
                            {QStringLiteral("years"), 5}};
    const auto book = [](const QString &id) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("child"), QStringLiteral("c1")},
                           {QStringLiteral("title"), QStringLiteral("月亮船 ") + id},
                           {QStringLiteral("pages"), QJsonArray()},
                           {QStringLiteral("life"), QStringLiteral("finished")},
                           {QStringLiteral("created"), QStringLiteral("2026-03-01T08:00:00.000Z")},
                           {QStringLiteral("updated"), QStringLiteral("2026-03-01T08:00:00.000Z")}};
    };
    // The PIN is never stored as typed: the document carries the lower-case hex SHA-256 of
    // kPinSalt followed by the digits. The salt is taken from AppState, so a change of salt there
    // changes this document too.
    const QString pinHash = QString::fromLatin1(
        QCryptographicHash::hash((AppState::kPinSalt + QStringLiteral("1234")).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    // The outer object is joined by hand because QJsonObject sorts its keys, and the order matters
    // to the cut: the phone, consents, PIN hash, child and active id all come before the books.
    // Whatever is cut off inside the second book therefore leaves those fields whole.
    const QString whole = QStringLiteral(R"({"phone":"13800000000","terms":true,"voice":true,"intro":true,)")
                          + QStringLiteral(R"("pinHash":")") + pinHash + QStringLiteral(R"(","children":[)")
                          + compact(child) + QStringLiteral(R"(],"active":"c1","books":[)")
                          + compact(book(QStringLiteral("b1"))) + QLatin1Char(',') + compact(book(QStringLiteral("b2")))
                          + QStringLiteral("]}");
    return whole;
}

// machineEdgesDocument() whose write stopped half-way through its second book.
QString machineEdgesCutDocument()
{
    const QString whole = machineEdgesDocument();
    // The search text includes both quotes, so it finds the id and not the title, which ends in b2
    // but does not begin with it. The marker is 4 characters long, so 10 from its start keeps 6
    // more. With the book's keys sorted, those are a comma, a quote and the letters life, so the
    // text ends inside a key name, with the string, the book, the list and the outer object all
    // still open.
    return whole.left(whole.indexOf(QStringLiteral("\"b2\"")) + 10);
}

}  // namespace

// A class with Q_OBJECT inside a .cpp needs the .moc include at the end of the file. Qt Test runs
// the private slots, so helpers such as restartOn() stay in the plain private section, where they
// are not taken for tests.
class TestMachineEdgeWindows : public QObject
{
    Q_OBJECT

private:
    static void restartOn(KeyboardDemoWindow &app, const QString &document) { restartOn(app, document.toUtf8()); }

    // Plays a restart: the document is put under the state key first, then a fresh AppState
    // replaces the old one and loads it. The tests call this before app.open(), so the first
    // screen is built on the reloaded state. It takes bytes because a QString could not carry the
    // invalid UTF-8 that one of the tests stores; the other overload only encodes.
    static void restartOn(KeyboardDemoWindow &app, const QByteArray &document)
    {
        app.platform.preferences().setBytes(AppState::kStateKey, document);
        app.state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(app.state->load()).ok());
    }

private slots:
    // The row tag is also added to the name of each composition, so the two sizes do not share
    // one. Qt Test does not run slots ending in _data as tests, which lets several tests hand
    // their own _data over to this one.
    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("minimum") << QSize(960, 640);
    }

    void signInPageSaysWhy_data() { sizes_data(); }
    void signInPageSaysWhy()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QString(Routes::childHome), size);
        // The sign-out arrives while home is open, and nothing in the test opens the sign-in page
        // itself. The path checked after the clock has moved on therefore proves that the window
        // left home by its own doing.
        QVERIFY(runTask(app.state->signedOutAutomatically()).ok());
        app.advance(600);
        QCOMPARE(app.path(), QString(Routes::login));
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        QVERIFY(login->signOutNote()->isVisible());
        QCOMPARE(login->signOutNote()->text(), AppState::kSessionExpiredNotice);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("edges.login.signed-out.") + tag);
    }

    // A sign-in the parent chose to end (closing the account) says nothing.
    void chosenSignOutSaysNothing()
    {
        KeyboardDemoWindow app;
        app.signInWithChild();
        // The account is closed before the sign-in page is first opened, so the page is built with
        // the reason already settled. The note exists as a widget in either case; only its
        // visibility tells the two kinds of sign-out apart.
        QVERIFY(runTask(app.state->closeAccount()).ok());
        app.open(QString(Routes::login));
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        QVERIFY(!login->signOutNote()->isVisible());
    }

    void firstScreenTellsOfADamagedState_data() { sizes_data(); }
    void firstScreenTellsOfADamagedState()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        KeyboardDemoWindow app;
        restartOn(app, machineEdgesCutDocument());
        QVERIFY(app.state->storedStateDamaged());
        // Everything before the cut is back: the family starts at home.
        QVERIFY(app.state->signedIn());
        QVERIFY(app.state->bookById(QStringLiteral("b1")));
        app.open(QString(Routes::childHome), size);
        app.advance(400);
        QCOMPARE(app.path(), QString(Routes::childHome));
        SnackBar *notice = SnackBarQueue::of(app.root.get())->current();
        QVERIFY(notice);
        QVERIFY2(notice->props().text.contains(QStringLiteral("没能完整读出")), qPrintable(notice->props().text));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("edges.home.damaged-state.") + tag);
        // Long enough to be read, then gone.
        app.advance(VellowenApp::kStartNoticeMs - 2000, 500);
        // The advances so far add up to kStartNoticeMs - 1600 (400 + kStartNoticeMs - 2000), so
        // the notice must still stand. The next 2600 bring the sum to kStartNoticeMs + 1000, by
        // when it must be gone. Changing one advance shifts both checks.
        QVERIFY(SnackBarQueue::of(app.root.get())->current());
        app.advance(2600, 500);
        QVERIFY(!SnackBarQueue::of(app.root.get())->current());
    }

    void firstScreenTellsOfEveryKindOfDamage_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray whole = machineEdgesDocument().toUtf8();
        const qsizetype nickname = whole.indexOf("乐乐");
        // The offset is a byte offset, and the two bytes go in just before the nickname. Neither
        // 0xFF nor 0xFE can occur in valid UTF-8. Nothing is taken out, which is why both books
        // and the PIN are still expected after loading.
        QTest::newRow("not-utf8") << whole.left(nickname) + "\xff\xfe" + whole.mid(nickname);
        // Chopping 2 removes the closing bracket of the books and the closing brace of the whole.
        // A third list entry of 100,000 nested arrays follows, then both closers again. The
        // brackets balance, so only the depth is at fault, not the grammar.
        QTest::newRow("deeply-nested") << whole.chopped(2) + "," + QByteArray(100'000, '[') + QByteArray(100'000, ']')
                                              + "]}";
    }

    // Bytes that are not UTF-8 and nesting past every limit: the family still
    // starts at home with all it had, and hears that something was wrong.
    void firstScreenTellsOfEveryKindOfDamage()
    {
        QFETCH(QByteArray, document);
        KeyboardDemoWindow app;
        restartOn(app, document);
        QVERIFY(app.state->storedStateDamaged());
        QVERIFY(app.state->signedIn());
        QVERIFY(app.state->bookById(QStringLiteral("b1")));
        QVERIFY(app.state->bookById(QStringLiteral("b2")));
        // The comparison is with a filled optional, so an answer that is still unknown fails here
        // just as a plain false would.
        QCOMPARE(app.state->hasPin(), std::optional<bool>(true));
        app.open(QString(Routes::childHome));
        app.advance(400);
        QCOMPARE(app.path(), QString(Routes::childHome));
        SnackBar *notice = SnackBarQueue::of(app.root.get())->current();
        QVERIFY(notice);
        QVERIFY2(notice->props().text.contains(QStringLiteral("没能完整读出")), qPrintable(notice->props().text));
        QVERIFY_COMPOSED(app.root.get(),
                         QStringLiteral("edges.home.damaged-state.") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void parentAreaBringsBackTheKeptCopy_data() { sizes_data(); }
    void parentAreaBringsBackTheKeptCopy()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        KeyboardDemoWindow app;
        restartOn(app, machineEdgesCutDocument());
        // With b1 deleted from the running state, its return after the button is pressed can only
        // come from the kept copy. Without this step the later bookById() check would hold even if
        // the button did nothing.
        app.state->deleteBook(QStringLiteral("b1"));  // gone since: the copy still has it
        app.state->openParentAccess();
        app.open(QString(Routes::privacy), size);
        auto *privacy = app.screenAs<PrivacyScreen>();
        QVERIFY(privacy);
        QVERIFY(privacy->recoveryCard()->isVisible());
        QVERIFY(privacy->recoveryButton()->isVisible());
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("edges.privacy.kept-copy.") + tag);

        // The button has to be reachable by Tab and to answer Return. If tabTo() fails, QVERIFY
        // ends the test here, so Return is not sent to whichever control happens to have the
        // focus.
        QVERIFY(app.tabTo(privacy->recoveryButton()));
        app.key(Qt::Key_Return);
        QVERIFY(app.state->bookById(QStringLiteral("b1")));
        QVERIFY(!privacy->recoveryButton()->isVisible());
        QVERIFY(privacy->recoveryCard()->isVisible());  // this start found the damage: it still says so
        app.advance(300);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("edges.privacy.restored.") + tag);
    }

    void dataFolderPage_data() { sizes_data(); }
    void dataFolderPage()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        int retries = 0;
        int quits = 0;
        QWidget window;
        // The page is used without the application around it: the callbacks only count. They
        // capture the counters by reference, so the counters are declared before the window.
        // Adding the page to the layout makes it a child of the window, which deletes it.
        auto *page = new DataFolderPage({.folder = QStringLiteral("/home/family/.local/share/Pelloria"),
                                         .onRetry = [&retries] { ++retries; },
                                         .onQuit = [&quits] { ++quits; }});
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.resize(size);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active. The
        // focus checks and key clicks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        QCOMPARE(page->folderText()->text(), QStringLiteral("/home/family/.local/share/Pelloria"));
        QVERIFY(!page->stillText()->isVisible());
        QVERIFY_COMPOSED(&window, QStringLiteral("edges.data-folder.") + tag);

        // The retry has the focus; Tab goes on to quitting and round again.
        QCOMPARE(QApplication::focusWidget(), page->retryButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(retries, 1);
        // The callback only counted, so the test reports the failed attempt itself. The page must
        // then show its extra text and leave the focus on the retry button, since the next Tab is
        // expected to land on quitting.
        page->retryFailed();
        QCoreApplication::processEvents();
        QVERIFY(page->stillText()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->quitButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->retryButton());
        QVERIFY_COMPOSED(&window, QStringLiteral("edges.data-folder.still.") + tag);
        // Escape goes to the page and not to a button, and must call onQuit. The count of exactly
        // 1 also shows that passing over the quit button with Tab did not set it off.
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(quits, 1);
    }
};

PELLORIA_TEST(TestMachineEdgeWindows)

}  // namespace tst_machine_edge_windows

#include "tst_machine_edge_windows.moc"
