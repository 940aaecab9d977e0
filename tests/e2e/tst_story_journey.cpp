// A story told in the window: in demonstration mode, and against the fake
// backend's story service (takes uploaded and heard, pages drawn and drawn
// again by the service, the book finished there).
#include "demo_window.h"
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_story_server.h"
#include "journey.h"
#include "task_outcome.h"

#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "screens/story/finish_screen.h"
#include "screens/story/story_screen.h"
#include "screens/story/story_seed_choices.h"
#include "screens/story/story_sheet.h"
#include "screens/story/story_view.h"
#include "story/story_controller.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

namespace tst_story_journey {

namespace {

// One signed-in parent with a PIN, one child, one fresh draft.
struct DemoApp : DemoWindow
{
    // The base class is built before the members, so the state already exists when the draft is
    // created. The cases can then open the draft's route directly, without passing through home.
    explicit DemoApp(AgeBucket age = AgeBucket::older)
        : DemoWindow(QStringLiteral("1234"), age)
        , draft(state->createDraft(false))
    {}
    [[nodiscard]] StoryScreen *story() const { return screen<StoryScreen>(); }
    // Null when no story screen is current, so callers that may run during a change of route test
    // it first.
    [[nodiscard]] StorySessionController *controller() const
    {
        StoryScreen *s = story();
        return s ? s->controller() : nullptr;
    }
    // False, not a crash, when there is no story screen or controller. That lets it serve as a
    // wait condition while screens come and go.
    [[nodiscard]] bool inPhase(StoryPhase phase) const
    {
        StorySessionController *c = controller();
        return c && c->phase() == phase;
    }

    // The cases count the told pages through this handle, so it must stay the very book the
    // session writes to.
    BookPtr draft;
};

}  // namespace

// The demonstration cases drive a DemoApp and poll the controller's phase. The backend case drives
// a JourneyDevice through Journey steps and compares what the device holds with the fake server's
// records.
class TestStoryJourney : public QObject
{
    Q_OBJECT
private slots:
    // The setting is static, and the binding case needs its animation to run, so motion is
    // switched on before each case.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // Follows one page through the phases: story openings, ready, listening, confirming, revealed.
    // Each wait has to succeed before the next press, because the control to press belongs to the
    // phase just reached.
    void tellOnePageAndGoHome()
    {
        DemoApp app;
        app.state->markMicCoachDone();
        app.open(QStringLiteral("/story/") + app.draft->id);
        QVERIFY(app.story());
        QVERIFY(app.advanceUntil([&] { return app.controller() && app.controller()->showStorySeeds(); }));

        // Choose a story opening.
        const StorySeed seed = app.controller()->visibleSeeds().first();
        QVERIFY(app.press(seed.accessibleLabel()));
        QVERIFY(
            app.advanceUntil([&] { return !app.controller()->choosingSeed() && !app.controller()->showStorySeeds(); }));
        QVERIFY(app.inPhase(StoryPhase::ready));

        // Speak: the demonstration microphone talks for a while, then falls quiet.
        QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
        // Pressed only once the narrator has stopped speaking, which the wait above makes sure of.
        QVERIFY(app.press(QStringLiteral("开始说话")));
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::listening); }));
        // Nobody presses a stop button here: the silence after the demonstration speech ends the
        // listening. The backend case below ends its takes by hand.
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::confirming); }));
        QVERIFY(app.controller()->pendingText().has_value());

        // Confirm: the page is drawn and committed.
        QVERIFY(app.press(QStringLiteral("对")));
        // Drawing gets a far longer limit than the other waits, which use the default.
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
        QCOMPARE(app.draft->pages.size(), 1);

        // Back saves the draft and returns home.
        QVERIFY(app.press(QStringLiteral("返回，自动保存草稿")));
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath() == QStringLiteral("/child/home"); }));
        // Asks the state for the book again, so the checks concern what was kept after the exit
        // and not the controller, whose screen has been left.
        const BookPtr saved = app.state->bookById(app.draft->id);
        QVERIFY(saved);
        QCOMPARE(saved->life, BookLifecycle::draft);
        QCOMPARE(saved->pages.size(), 1);
        // Home offers to go on with it, and that opens the same draft again.
        QVERIFY(app.press(QStringLiteral("接着讲")));
        QVERIFY(app.advanceUntil([&] { return app.story() != nullptr; }));
        // The id in the route shows that the same draft was reopened and no new one begun.
        QCOMPARE(app.root->router()->currentPath(), QStringLiteral("/story/") + app.draft->id);
    }

    void tellAWholeBook()
    {
        DemoApp app;
        app.state->markMicCoachDone();
        app.open(QStringLiteral("/story/") + app.draft->id);
        QVERIFY(app.advanceUntil([&] { return app.controller() && app.controller()->showStorySeeds(); }));
        QVERIFY(app.press(app.controller()->visibleSeeds().first().accessibleLabel()));
        QVERIFY(app.advanceUntil([&] { return !app.controller()->showStorySeeds(); }));

        for (int page = 1; page <= 4; ++page) {
            // Both conditions must hold at the same moment: the phase can be ready while the
            // narrator is still talking.
            QVERIFY2(app.advanceUntil([&] { return app.inPhase(StoryPhase::ready) && !app.controller()->speaking(); }),
                     qPrintable(QStringLiteral("page %1: ready").arg(page)));
            // The label depends on the page: pages 1 to 3 use the ordinary one, and page 4 uses
            // the ending's label if the controller says that the closing page is next.
            QVERIFY(app.press(page == 4 && app.controller()->isWrapPageNext() ? QStringLiteral("说个结尾")
                                                                              : QStringLiteral("开始说话")));
            QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::confirming); }));
            QVERIFY(app.press(QStringLiteral("对")));
            QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
            // Holds before the redraw below and again on page 3, so a redraw replaces the picture
            // and adds no page.
            QCOMPARE(app.draft->pages.size(), page);
            if (page == 2) {
                // One redraw, straight away.
                QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
                QVERIFY(app.press(QStringLiteral("再画一张")));
                // Checked without moving the clock on: the prompt has to follow from the press
                // itself.
                QVERIFY(app.inPhase(StoryPhase::redrawPrompt));
                QVERIFY(app.press(QStringLiteral("直接重画")));
                QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
                // Index 1 is the second page, and it has been redrawn once.
                QCOMPARE(app.draft->pages[1].redraw, 1);
            }
            // After the fourth page there is no next one to ask for; the book goes on to its
            // naming.
            if (page < 4) {
                QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
                QVERIFY(app.press(QStringLiteral("讲下一页")));
            }
        }

        // Name the book.
        QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
        QVERIFY(app.press(QStringLiteral("给绘本起名")));
        // The naming phase may begin before there are titles, and taking the first of an empty
        // list is not allowed, so the wait asks for both.
        QVERIFY(app.advanceUntil(
            [&] { return app.inPhase(StoryPhase::naming) && !app.controller()->titleOptions().isEmpty(); }));
        const QString title = app.controller()->titleOptions().first();
        QVERIFY(app.press(title));
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath().endsWith(QStringLiteral("/done")); },
                                 120000));
        auto *finish = qobject_cast<FinishScreen *>(app.root->router()->currentScreen());
        QVERIFY(finish);
        // Tested before the first element is read, since an empty list has none.
        QVERIFY(!finish->props().collectibles.isEmpty());
        QCOMPARE(finish->props().collectibles.first().id, QStringLiteral("moon"));
        const BookPtr book = app.state->bookById(app.draft->id);
        QVERIFY(book);
        QCOMPARE(book->life, BookLifecycle::finished);
        QCOMPARE(book->title, title);
        QCOMPARE(book->pages.size(), 4);
        QVERIFY(app.state->finishedBooks().contains(book));

        // "放进书架" returns home.
        app.advanceUntil([] { return false; }, 1200);
        QVERIFY(app.press(QStringLiteral("放进书架")));
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath() == QStringLiteral("/child/home"); }));
    }

    // A child tells a two-page book on the backend: each page is spoken,
    // uploaded and heard by the story service, read back and confirmed, and
    // drawn there; the first page is drawn again as the child asks; the book
    // takes one of the service's titles and is finished on the server.
    void aMiniBookToldOnTheBackend()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(18, 0)));
        // The helpers below hold on to this family and the device talks to its address. Being
        // declared first, it is destroyed after all of them.
        FakeFamilyBackend family;
        FakeFamilyControls controls(family);
        FakeBookServer books(family);
        FakeStoryServer stories(family, books);
        family.addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
        JourneyDevice tablet(family.baseUrl(), JourneyStory::backend);
        QVERIFY(runTask(tablet.state->loginWithCode(family.phone, family.smsCode)).ok());
        tablet.state->markMicCoachDone();
        tablet.open(QStringLiteral("/child/home"));
        // The window is fetched through a function each time, so the journey never keeps a pointer
        // of its own to it.
        Journey j(QStringLiteral("backend-story"), clock, [&] { return tablet.root.get(); });
        // Reads the record anew on each call, so it can be polled. The index counts from zero, and
        // an index beyond the pages gives an empty object, so a page that is not there yet simply
        // fails the comparison.
        const auto serverPage = [&](const QString &id, int index) {
            return books.record(id).value(QLatin1String("pages")).toArray().at(index).toObject();
        };
        // Counts the POST requests for one path; with the draft's id in the path, other books do
        // not count.
        const auto asked = [&](const QString &path) { return family.server().requestsTo("POST", path).size(); };
        j.advance(800);
        JOURNEY_STEP(j, "home");

        JOURNEY_CHECK(j, j.click(QStringLiteral("做两页小绘本")));
        JOURNEY_CHECK(j, j.until([&] { return tablet.path().startsWith(QStringLiteral("/story/")); }));
        // The path begins with a slash, so part 0 is empty and part 1 is "story": "/story/d7"
        // gives "d7".
        const QString id = tablet.path().section(QLatin1Char('/'), 2, 2);
        // The state's record of the draft as it stands (a refresh may replace it).
        const auto draft = [&] { return tablet.state->bookById(id); };
        // The null test comes first and guards the next read. The draft must already be on the
        // server, because the recordings are sent to a path under its id.
        JOURNEY_CHECK(j, draft() && draft()->isMini && !books.record(id).isEmpty());
        const QString uploads = QStringLiteral("/drafts/%1/recordings").arg(id);
        const QString transcriptions = QStringLiteral("/drafts/%1/transcribe").arg(id);
        j.advance(1500);
        JOURNEY_STEP(j, "story opens");

        for (int page = 1; page <= 2; ++page) {
            // Takes whichever of the labels appears, as the wording differs between pages. An
            // empty result means that none came in time.
            const QString speak = j.oneOf({QStringLiteral("开始说话"), QStringLiteral("说个结尾"),
                                           QStringLiteral("我自己说")},
                                          60000);
            JOURNEY_CHECK(j, !speak.isEmpty());
            JOURNEY_STEP(j, QStringLiteral("page %1 ready").arg(page));
            JOURNEY_CHECK(j, j.click(speak));
            j.advance(1500);
            JOURNEY_STEP(j, QStringLiteral("page %1 listening").arg(page));
            JOURNEY_CHECK(j, j.click(QStringLiteral("说完了")));
            // The take went up and the service heard its sentence; the child
            // hears it read back.
            JOURNEY_CHECK(j, j.control(QStringLiteral("对"), 60000));
            // Lower bounds: by page 2 there must be at least two uploads and two transcriptions,
            // and further requests for the draft do no harm.
            JOURNEY_CHECK(j, asked(uploads) >= page && asked(transcriptions) >= page);
            // The expected sentence is chosen by page number, counted from 1, whereas serverPage
            // counts from 0.
            JOURNEY_CHECK(j, draft()->pending == FakeStoryServer::sentenceFor(page));
            JOURNEY_STEP(j, QStringLiteral("page %1 heard").arg(page));
            JOURNEY_CHECK(j, j.click(QStringLiteral("对")));
            j.advance(1000);
            JOURNEY_STEP(j, QStringLiteral("page %1 drawing").arg(page));
            // The button that ends this round: on to the next page after page 1, on to the naming
            // after page 2. Its appearance also tells that the picture is ready.
            const QString next = page < 2 ? QStringLiteral("讲下一页") : QStringLiteral("给绘本起名");
            JOURNEY_CHECK(j, j.control(next, 60000));
            j.advance(1500);
            JOURNEY_STEP(j, QStringLiteral("page %1 drawn").arg(page));
            // The page is the service's: its text, its picture, the take kept.
            const QJsonObject drawn = serverPage(id, page - 1);
            JOURNEY_CHECK(j, drawn.value(QLatin1String("text")).toString() == FakeStoryServer::sentenceFor(page));
            JOURNEY_CHECK(j, drawn.value(QLatin1String("hasRecording")).toBool());
            JOURNEY_CHECK(j, draft()->pages.size() == page);
            // Equal ids show that the device holds the server's page and not a local one with the
            // same text.
            JOURNEY_CHECK(j, draft()->pages.last().id == drawn.value(QLatin1String("id")).toString());
            JOURNEY_CHECK(j, draft()->pages.last().illustration
                                 == drawn.value(QLatin1String("illustrationUrl")).toString());
            JOURNEY_CHECK(j, draft()->pages.last().illustration.startsWith(family.baseUrl()
                                                                           + QStringLiteral("/story/pictures/")));

            if (page == 1) {
                // The child asks for another picture and says what to change.
                JOURNEY_CHECK(j, j.click(QStringLiteral("再画一张")));
                JOURNEY_CHECK(j, j.click(QStringLiteral("说说怎么改")));
                j.advance(1500);
                JOURNEY_STEP(j, "change request");
                JOURNEY_CHECK(j, j.click(QStringLiteral("说完了")));
                // Waits for the server's picture revision to go from 1 to 2. The button awaited
                // next looks the same after either picture, so it could not tell the new one from
                // the old.
                JOURNEY_CHECK(
                    j, j.until([&] { return serverPage(id, 0).value(QLatin1String("imageRevision")).toInt() == 2; },
                               60000));
                JOURNEY_CHECK(j, j.control(next, 60000));
                j.advance(1500);
                JOURNEY_STEP(j, "page 1 drawn again");
                // The spoken wish has to reach the page as the words the service heard.
                JOURNEY_CHECK(j, serverPage(id, 0).value(QLatin1String("redrawNote")).toString()
                                     == FakeStoryServer::heardChange());
                // Two different counts: one redraw, but the second revision, because the first
                // drawing is revision 1.
                JOURNEY_CHECK(j, draft()->pages.first().redraw == 1 && draft()->pages.first().rev == 2);
                JOURNEY_CHECK(j, draft()->pages.first().illustration
                                     == serverPage(id, 0).value(QLatin1String("illustrationUrl")).toString());
            }
            JOURNEY_CHECK(j, j.click(next));
        }

        // ---- the service's titles; the book is finished on the server
        const QString title = FakeStoryServer::titleSuggestions().first();
        // The suggestions come from the service, so the title's button is waited for before it is
        // pressed.
        JOURNEY_CHECK(j, j.control(title, 60000));
        j.advance(600);
        JOURNEY_STEP(j, "titles");
        JOURNEY_CHECK(j, j.click(title));
        JOURNEY_CHECK(j, j.until([&] { return tablet.path().endsWith(QStringLiteral("/done")); }, 120000));
        j.advance(1500);
        JOURNEY_STEP(j, "finished");
        // Fetched again after the finish screen appears; the checks below compare the server's
        // record first and then the device's own.
        const QJsonObject finished = books.record(id);
        JOURNEY_CHECK(j, finished.value(QLatin1String("lifecycle")).toString() == QStringLiteral("finished"));
        JOURNEY_CHECK(j, finished.value(QLatin1String("title")).toString() == title);
        JOURNEY_CHECK(j, finished.value(QLatin1String("pages")).toArray().size() == 2);
        JOURNEY_CHECK(j, draft()->life == BookLifecycle::finished && draft()->title == title);
    }

    // Sets the phase directly instead of telling a book. The exit is asked for while the binding
    // animation runs, and the route may change only when that is over.
    void finishedExitWaitsForTheBinding()
    {
        DemoApp app;
        // Gives the draft one page, so that there is a story to bind.
        app.draft->pages.append(StoryPage{.id = QStringLiteral("p1"), .text = QStringLiteral("小熊去散步。")});
        app.open(QStringLiteral("/story/") + app.draft->id);
        QPointer<StoryScreen> screen = app.story();
        QVERIFY(screen && app.controller());
        app.controller()->set(StoryPhase::completing, QStringLiteral("正在把整个故事从头到尾串起来。"));
        QVERIFY(screen->bindingMotion()->isAnimating());
        const QString id = app.draft->id;
        // The exit is started but not waited for; its result stays in a local while the test moves
        // the time on.
        auto exit = app.controller()->persistAndExit(StoryExit(ExitFinished{.bookId = id, .awarded = {}}));
        app.settle();
        // Still binding: no navigation yet.
        QCOMPARE(app.root->router()->currentPath(), QStringLiteral("/story/") + id);
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath().endsWith(QStringLiteral("/done")); },
                                 3000));
    }

    // The same start as the case above, but the window is destroyed before the binding ends. The
    // pending exit must then cope without its screen.
    void bindingCutShortNavigatesNowhere()
    {
        DemoApp app;
        app.open(QStringLiteral("/story/") + app.draft->id);
        QVERIFY(app.controller());
        app.controller()->set(StoryPhase::completing, QString());
        auto exit = app.controller()->persistAndExit(StoryExit(ExitFinished{.bookId = app.draft->id, .awarded = {}}));
        app.settle();
        // The screen goes away while the binding runs: the wait ends and nothing navigates.
        app.root.reset();
        // The condition never holds, so this just lets 2000 ms pass. With the window gone there is
        // no route to compare: the case passes by reaching its end.
        app.advanceUntil([] { return false; }, 2000);
    }

    void unknownDraftGoesHome()
    {
        DemoApp app;
        app.open(QStringLiteral("/story/nope"));
        // An id that matches no book gets no controller, and the route then falls back to home
        // without a press.
        QVERIFY(!app.controller());
        QVERIFY(
            app.advanceUntil([&] { return app.root->router()->currentPath() == QStringLiteral("/child/home"); }, 2000));
    }
};

PELLORIA_TEST(TestStoryJourney)

}  // namespace tst_story_journey

#include "tst_story_journey.moc"
