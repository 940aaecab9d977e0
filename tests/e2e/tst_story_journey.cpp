#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"

#include "app/app_state_binding.h"
#include "app/vellowen_app.h"
#include "config/release_config.h"
#include "data/app_state.h"
#include "screens/story/finish_screen.h"
#include "screens/story/story_screen.h"
#include "screens/story/story_seed_choices.h"
#include "screens/story/story_sheet.h"
#include "screens/story/story_view.h"
#include "story/story_controller.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"

#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The whole application in demonstration mode on the fake clock: one signed-in
// parent with a PIN, one child, one fresh draft.
struct DemoApp
{
    explicit DemoApp(AgeBucket age = AgeBucket::older)
        : state(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
    {
        expectOk(runTask(state->load()));
        expectOk(runTask(state->login(QStringLiteral("13800000000"))));
        expectOk(runTask(state->setupPin(QStringLiteral("1234"))));
        state->addChild(QStringLiteral("小米"), age, QStringLiteral("🐰"));
        draft = state->createDraft(false);
    }
    ~DemoApp()
    {
        root.reset();
        state.reset();
    }
    static void expectOk(const TaskOutcome &outcome)
    {
        if (!outcome.ok())
            qWarning() << outcome.describe();
    }

    void open(const QString &location)
    {
        root = std::make_unique<VellowenApp>(bindAppState(state.get()), location);
        root->resize(1280, 800);
        root->show();
        settle();
    }
    // Delivers posted work (builds post the builds of the parts they make).
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            clock.flush();
            QCoreApplication::processEvents();
        }
    }
    // Moves the clock on in steps until done() holds (at most limitMs).
    bool advanceUntil(const std::function<bool()> &done, int limitMs = 60000, int stepMs = 100)
    {
        for (int t = 0; t <= limitMs; t += stepMs) {
            if (done())
                return true;
            clock.advance(stepMs);
            settle();
        }
        return done();
    }
    [[nodiscard]] StoryScreen *story() const
    {
        return qobject_cast<StoryScreen *>(root->router()->currentScreen());
    }
    [[nodiscard]] StorySessionController *controller() const
    {
        StoryScreen *s = story();
        return s ? s->controller() : nullptr;
    }
    [[nodiscard]] bool inPhase(StoryPhase phase) const
    {
        StorySessionController *c = controller();
        return c && c->phase() == phase;
    }
    // Presses the control a person would, through its accessible name.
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

    FakeClock clock;
    FakePlatform platform;
    std::unique_ptr<AppState> state;
    BookPtr draft;
    std::unique_ptr<VellowenApp> root;
};

}  // namespace

class TestStoryJourney : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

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
        QVERIFY(app.advanceUntil([&] { return !app.controller()->choosingSeed() && !app.controller()->showStorySeeds(); }));
        QVERIFY(app.inPhase(StoryPhase::ready));

        // Speak: the demonstration microphone talks for a while, then falls quiet.
        QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
        QVERIFY(app.press(QStringLiteral("开始说话")));
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::listening); }));
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::confirming); }));
        QVERIFY(app.controller()->pendingText().has_value());

        // Confirm: the page is drawn and committed.
        QVERIFY(app.press(QStringLiteral("对")));
        QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
        QCOMPARE(app.draft->pages.size(), 1);

        // Back saves the draft and returns home.
        QVERIFY(app.press(QStringLiteral("返回，自动保存草稿")));
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath() == QStringLiteral("/child/home"); }));
        const BookPtr saved = app.state->bookById(app.draft->id);
        QVERIFY(saved);
        QCOMPARE(saved->life, BookLifecycle::draft);
        QCOMPARE(saved->pages.size(), 1);
        // Home offers to go on with it, and that opens the same draft again.
        QVERIFY(app.press(QStringLiteral("接着讲")));
        QVERIFY(app.advanceUntil([&] { return app.story() != nullptr; }));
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
            QVERIFY2(app.advanceUntil([&] { return app.inPhase(StoryPhase::ready) && !app.controller()->speaking(); }),
                     qPrintable(QStringLiteral("page %1: ready").arg(page)));
            QVERIFY(app.press(page == 4 && app.controller()->isWrapPageNext() ? QStringLiteral("说个结尾")
                                                                              : QStringLiteral("开始说话")));
            QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::confirming); }));
            QVERIFY(app.press(QStringLiteral("对")));
            QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
            QCOMPARE(app.draft->pages.size(), page);
            if (page == 2) {
                // One redraw, straight away.
                QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
                app.controller()->requestRedraw();
                app.settle();
                QVERIFY(app.inPhase(StoryPhase::redrawPrompt));
                QVERIFY(app.press(QStringLiteral("直接重画")));
                QVERIFY(app.advanceUntil([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
                QCOMPARE(app.draft->pages[1].redraw, 1);
            }
            if (page < 4) {
                QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
                QVERIFY(app.press(QStringLiteral("讲下一页")));
            }
        }

        // Name the book.
        QVERIFY(app.advanceUntil([&] { return !app.controller()->speaking(); }));
        QVERIFY(app.press(QStringLiteral("给绘本起名")));
        QVERIFY(app.advanceUntil([&] {
            return app.inPhase(StoryPhase::naming) && !app.controller()->titleOptions().isEmpty();
        }));
        const QString title = app.controller()->titleOptions().first();
        QVERIFY(app.press(title));
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath().endsWith(QStringLiteral("/done")); }, 120000));
        auto *finish = qobject_cast<FinishScreen *>(app.root->router()->currentScreen());
        QVERIFY(finish);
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

    void finishedExitWaitsForTheBinding()
    {
        DemoApp app;
        app.draft->pages.append(StoryPage{.id = QStringLiteral("p1"), .text = QStringLiteral("小熊去散步。")});
        app.open(QStringLiteral("/story/") + app.draft->id);
        QPointer<StoryScreen> screen = app.story();
        QVERIFY(screen && app.controller());
        app.controller()->set(StoryPhase::completing, QStringLiteral("正在把整个故事从头到尾串起来。"));
        QVERIFY(screen->bindingMotion()->isAnimating());
        const QString id = app.draft->id;
        auto exit = app.controller()->persistAndExit(StoryExit(ExitFinished{.bookId = id, .awarded = {}}));
        app.settle();
        // Still binding: no navigation yet.
        QCOMPARE(app.root->router()->currentPath(), QStringLiteral("/story/") + id);
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath().endsWith(QStringLiteral("/done")); }, 3000));
    }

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
        app.advanceUntil([] { return false; }, 2000);
    }

    void unknownDraftGoesHome()
    {
        DemoApp app;
        app.open(QStringLiteral("/story/nope"));
        QVERIFY(!app.controller());
        QVERIFY(app.advanceUntil([&] { return app.root->router()->currentPath() == QStringLiteral("/child/home"); }, 2000));
    }
};

QTEST_MAIN(TestStoryJourney)
#include "tst_story_journey.moc"
