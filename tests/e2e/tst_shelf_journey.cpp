// From the shelf into a draft and back: the cover flies in and opens, the way
// back saves and closes it, and the shelf comes back where it was with the
// draft glowing; a draft another device moved on, with both ways on.
#include "app_fixture.h"
#include "fake_book_server.h"
#include "scripted_story_ports.h"
#include "shelf_books.h"
#include "task_outcome.h"
#include "window_composition.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "screens/child/shelf_screen.h"
#include "screens/story/story_screen.h"
#include "screens/story/story_view.h"
#include "story/services.h"
#include "story/story_controller.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_button.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>

namespace tst_shelf_journey {

namespace {

// Child and draft id for these cases. The draft id is also the shelf tile's id, the last part of
// the story route and the value expected in the returnedDraft query.
const QString kJourneyChild = QStringLiteral("c1");
const QString kJourneyDraft = QStringLiteral("d1");

// The whole application on the fake clock.
struct JourneyApp
{
    // Takes the window down first, because its binding hands out a bare pointer to the services,
    // and then the services while the fixture and its state are still alive.
    ~JourneyApp()
    {
        root.reset();
        services.reset();
    }

    // The demonstration state, signed in with a PIN and one child.
    QString startDemo()
    {
        app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true});
        // The state belongs to the fixture; this is only a shortcut, null until one of the start
        // methods has run.
        state = app->state.get();
        app->load();
        runTask(state->login(QStringLiteral("13800000000")));
        runTask(state->setupPin(QStringLiteral("1234")));
        return state->addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐰")).id;
    }
    // The family on the fake backend with one draft, signed in.
    bool startSignedIn()
    {
        // The book server works on the fixture's family, so the fixture comes first, then the
        // child, then the child's draft. Signing in last means the account already holds both.
        app = std::make_unique<AppFixture>();
        app->family->addChild(kJourneyChild, QStringLiteral("小米"));
        books = std::make_unique<FakeBookServer>(*app->family);
        books->addDraft(kJourneyChild, kJourneyDraft, 1, 0);
        state = app->state.get();
        return app->signIn();
    }

    // Call it after one of the start methods, since the binding is built from the state. With
    // scripted set, story services made of scripted ports replace the ones the binding came with;
    // otherwise those stay in use.
    void open(const QString &location, bool scripted)
    {
        AppBinding binding = bindAppState(state);
        if (scripted) {
            services = std::make_unique<Services>(Services::Ports{.backend = backend = new ScriptedStoryBackend,
                                                                  .recorder = new ScriptedRecorder,
                                                                  .narrator = new ScriptedNarrator,
                                                                  .pageNarrator = new ScriptedNarrator,
                                                                  .demonstration = false});
            Services *s = services.get();
            // The binding captures a plain pointer, so the services must outlive the window.
            binding.services = [s] { return s; };
        }
        root = std::make_unique<VellowenApp>(binding, location);
        root->resize(1280, 800);
        root->show();
        settle();
    }
    // Lets due work finish without moving the time on. It takes several rounds because handling an
    // event can queue more work; a chain longer than six rounds is left for the next call.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            app->clock->flush();
            QCoreApplication::processEvents();
        }
    }
    // Moves the clock in small steps and settles after each, so that animations and timers see the
    // time in between. A duration that is no multiple of the step is rounded up: 50 ms in steps of
    // 20 moves 60.
    void advance(int ms, int stepMs = 20)
    {
        for (int t = 0; t < ms; t += stepMs) {
            app->clock->advance(stepMs);
            settle();
        }
    }
    // Tests the condition before moving the clock, so one that already holds costs no time. The
    // limit is inclusive: 1000 ms in steps of 50 makes 21 steps, 1050 ms in all, with a last test
    // at the end.
    bool advanceUntil(const std::function<bool()> &done, int limitMs = 5000, int stepMs = 50)
    {
        for (int t = 0; t <= limitMs; t += stepMs) {
            if (done())
                return true;
            app->clock->advance(stepMs);
            settle();
        }
        return done();
    }
    [[nodiscard]] Router *router() const { return root->router(); }
    [[nodiscard]] QString path() const { return router()->currentPath(); }
    // Null while another kind of screen is current, which is why the cases verify the pointer
    // before using it.
    [[nodiscard]] StoryScreen *story() const { return qobject_cast<StoryScreen *>(router()->currentScreen()); }
    [[nodiscard]] ShelfScreen *shelf() const { return qobject_cast<ShelfScreen *>(router()->currentScreen()); }
    // Finds a control by its spoken label and activates it. False means that there was no such
    // control or that it did not take the activation. It settles before returning, so the caller
    // sees the immediate effects.
    bool press(const QString &label)
    {
        QWidget *control = Semantics::find(root.get(), label);
        if (!control) {
            qWarning() << "no control" << label;
            return false;
        }
        const bool pressed = Semantics::activate(control);
        settle();
        return pressed;
    }

    // Members are destroyed from the last to the first, so the fixture must stay at the top: the
    // book server, the state pointer and the window all lean on it.
    std::unique_ptr<AppFixture> app;
    std::unique_ptr<FakeBookServer> books;
    AppState *state = nullptr;
    ScriptedStoryBackend *backend = nullptr;
    std::unique_ptr<Services> services;
    std::unique_ptr<VellowenApp> root;
};

}  // namespace

class TestShelfJourney : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each case and each data row. The setting is static and would carry over, and the
    // cases check animations while they run, so motion has to be on.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void draftFromTheShelfAndBack()
    {
        JourneyApp app;
        const QString child = app.startDemo();
        AppState &state = *app.state;
        state.markMicCoachDone();
        // Eleven finished books and the draft fifth from the top.
        for (int i = 1; i <= 12; ++i) {
            // Gives the ids f1 to f4, d1, then f6 to f12. The draft is number 5, so it is expected
            // at index 4 of the shown ids.
            const bool draft = i == 5;
            state.books().append(shelfBook(draft ? kJourneyDraft : QStringLiteral("f%1").arg(i), child,
                                           draft ? BookLifecycle::draft : BookLifecycle::finished, draft ? 2 : 4, i));
        }
        state.setAppResumed(true);
        app.open(QStringLiteral("/child/shelf"), false);
        ShelfScreen *shelf = app.shelf();
        QVERIFY(shelf);
        QCOMPARE(shelf->shownIds().indexOf(kJourneyDraft), 4);
        // Scrolled so that the draft's row stands at the top.
        const ShelfGrid grid = ShelfGrid::forLayout(DeviceLayout::tablet);
        // The tile's top depends on the width the grid really has, so it is computed from the
        // viewport. The scroll bar takes whole pixels, hence the cast.
        const int offset = int(grid.tileRect(4, shelf->grid()->viewport()->width()).top());
        shelf->grid()->verticalScrollBar()->setValue(offset);
        // A scroll bar clamps its value to its range, so this also shows that the shelf is long
        // enough to scroll this far. Otherwise the later comparison would prove little.
        QCOMPARE(shelf->scrollOffset(), double(offset));

        // The draft opens under its closed cover, which flies in from the shelf.
        QVERIFY(Semantics::activate(shelf->tileFor(kJourneyDraft)->openButton()));
        app.settle();
        QCOMPARE(app.path(), QStringLiteral("/story/") + kJourneyDraft);
        // A guarded pointer, because the screen may be deleted once the route leaves it; the waits
        // further down test it before each use.
        QPointer<StoryScreen> story = app.story();
        QVERIFY(story);
        QVERIFY(story->opening());
        QCOMPARE(story->view()->mode(), StoryView::Mode::frozen);
        QCOMPARE(story->view()->frozenText(), QStringLiteral("正在翻开绘本"));
        QVERIFY(story->view()->coverTurn());
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("story.cover-arriving"));
        // Nothing turns before the page has come in.
        app.advance(300);
        QCOMPARE(story->coverMotion()->value(), 0.0);
        // This makes 500 ms since the cover's arrival was checked: the turn stood at zero at 300
        // and must be running now. The next 300 ms bring it to the picture compared below.
        app.advance(200);
        QVERIFY(story->coverMotion()->isAnimating());
        app.advance(300);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("story.cover-opening"));
        // Opened: the telling resumes.
        QVERIFY(app.advanceUntil([&] { return !story->opening(); }, 1000));
        QCOMPARE(story->view()->mode(), StoryView::Mode::live);
        QVERIFY(!story->view()->coverTurn());

        // Back saves, closes the cover and returns to the shelf where it was.
        QVERIFY(app.advanceUntil([&] { return !story->controller()->speaking(); }, 20000));
        QVERIFY(app.press(QStringLiteral("返回，自动保存草稿")));
        QVERIFY(app.advanceUntil([&] { return story && story->closingCover(); }, 2000));
        QCOMPARE(story->view()->frozenText(), QStringLiteral("正在合上绘本"));
        app.advance(300);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("story.cover-closing"));
        QVERIFY(app.advanceUntil([&] { return app.path() == QStringLiteral("/child/shelf"); }, 2000));
        // The shelf learns from this query value which draft has come back.
        QCOMPARE(app.router()->currentLocation().queryValue(QStringLiteral("returnedDraft")),
                 std::optional<QString>(kJourneyDraft));
        // Looked up afresh, since the earlier pointer belongs to the shelf screen that was left.
        // The equal offset therefore shows that the position outlived the trip.
        shelf = app.shelf();
        QVERIFY(shelf);
        QCOMPARE(shelf->scrollOffset(), double(offset));
        ShelfTile *tile = shelf->tileFor(kJourneyDraft);
        QVERIFY(tile && tile->arrival());
        // The glow waits for the page to come in.
        QVERIFY(!tile->arrival()->started());
        QVERIFY(app.advanceUntil([&] { return tile->arrival()->started(); }, 1000));
        app.advance(200);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("shelf.draft-returned"));
    }

    // Leaving during the opening takes a shorter way: no returned draft in the route, in contrast
    // to the saving exit of the case above.
    void backWhileTheCoverTurnsReturnsUnsaved()
    {
        JourneyApp app;
        const QString child = app.startDemo();
        AppState &state = *app.state;
        state.books().append(shelfBook(kJourneyDraft, child, BookLifecycle::draft, 2, 1));
        app.open(QStringLiteral("/child/shelf"), false);
        QVERIFY(Semantics::activate(app.shelf()->tileFor(kJourneyDraft)->openButton()));
        // Falls inside the turn: the case above finds it running after 500 ms.
        app.advance(600);
        QPointer<StoryScreen> story = app.story();
        QVERIFY(story && story->coverMotion()->isAnimating());
        // While the cover turns, the back button carries this label and not the one that speaks of
        // saving.
        QVERIFY(app.press(QStringLiteral("返回书架")));
        QVERIFY(app.advanceUntil([&] { return app.path() == QStringLiteral("/child/shelf"); }, 1000));
        QVERIFY(!app.router()->currentLocation().queryValue(QStringLiteral("returnedDraft")));
    }

    void conflictSceneChoices_data()
    {
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("open the newest progress") << false;
        QTest::newRow("keep what was told here") << true;
    }
    // Runs once for each row. Both rows meet the same page from another device; they differ in
    // whether this device holds something unsent, which decides whether keeping one's own version
    // is offered.
    void conflictSceneChoices()
    {
        QFETCH(bool, keepMine);
        JourneyApp app;
        QVERIFY(app.startSignedIn());
        AppState &state = *app.state;
        state.markMicCoachDone();
        app.open(QStringLiteral("/story/") + kJourneyDraft + QStringLiteral("?from=shelf"), true);
        QPointer<StoryScreen> story = app.story();
        QVERIFY(story && story->controller());
        // Waits in real time for the draft's first sync to end, so that the changes made below are
        // not mixed up with it.
        QVERIFY(QTest::qWaitFor([&] { return !state.isSyncingDraft(kJourneyDraft); }, 5000));
        if (keepMine) {
            // Something told here that the server has not seen yet.
            story->controller()->draft()->pending = QStringLiteral("小兔跳过了小河。");
            story->controller()->draft()->draftSyncDirty = true;
        }

        // Another device adds a page; the live channel would reload the books.
        app.books->addPage(kJourneyDraft, QStringLiteral("远方的一页。"));
        QVERIFY(runTask(state.refreshBooks()).ok());
        app.settle();
        QVERIFY(QTest::qWaitFor([&] { return story->view()->mode() == StoryView::Mode::conflict; }, 5000));
        QVERIFY(story->view()->conflictScene());
        app.advance(300);
        // Asks whether the button itself was hidden, and expects it to be offered only in the row
        // with unsent words.
        QCOMPARE(!story->view()->conflictScene()->keepMineButton()->isHidden(), keepMine);
        QVERIFY_COMPOSED(app.root.get(),
                         keepMine ? QStringLiteral("story.conflict.copy") : QStringLiteral("story.conflict"));

        if (!keepMine) {
            QVERIFY(app.press(QStringLiteral("打开最新进度")));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // The real-time wait does not drive the fake clock, so each poll has to settle
                    // the application itself.
                    app.settle();
                    return app.router()->currentLocation().queryValue(QStringLiteral("open")).has_value();
                },
                5000));
            StoryScreen *fresh = app.story();
            // The newest progress opens in a new screen. If the old one is already gone its
            // guarded pointer is null, and the comparison still holds.
            QVERIFY(fresh && fresh != story);
            QVERIFY(fresh->controller());
            // The page the draft began with and the one added by the other device.
            QCOMPARE(fresh->controller()->draft()->pages.size(), 2);
            QVERIFY(!fresh->controller()->draftConflict());
        } else {
            QVERIFY(app.press(QStringLiteral("保留我刚才编的")));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    app.settle();
                    return app.path() == QStringLiteral("/child/shelf");
                },
                5000));
            // The kept version becomes a book of its own, whose id comes back in the route.
            const std::optional<QString> copy = app.router()->currentLocation().queryValue(QStringLiteral("copy"));
            QVERIFY(copy);
            // The route changes before the shelf has built its tiles: the
            // copy comes first, glowing as it arrives, once they are built.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    app.settle();
                    ShelfScreen *shelf = app.shelf();
                    return shelf && shelf->tileFor(*copy) && shelf->tileFor(*copy)->arrival();
                },
                5000));
            QCOMPARE(app.shelf()->shownIds().first(), *copy);
        }
    }
};

PELLORIA_TEST(TestShelfJourney)

}  // namespace tst_shelf_journey

#include "tst_shelf_journey.moc"
