#include "demo_window.h"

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

// One signed-in parent with a PIN, one child, one fresh draft.
struct DemoApp : DemoWindow
{
    explicit DemoApp(AgeBucket age = AgeBucket::older)
        : DemoWindow(QStringLiteral("1234"), age)
        , draft(state->createDraft(false))
    {
    }
    [[nodiscard]] StoryScreen *story() const { return screen<StoryScreen>(); }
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

    BookPtr draft;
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
                QVERIFY(app.press(QStringLiteral("再画一张")));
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
