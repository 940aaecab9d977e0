// The disk fills while a child tells a story: the saves fail, the child hears
// a calm line and can still leave the story, the parent entry asks for a
// parent and the parent area names the cause; once there is room again the
// state lands on its own. Closing the window over unsaved changes tries a
// last save first and says so when it fails.
#include "demo_window.h"
#include "faulty_disk.h"
#include "journey.h"
#include "toast_log.h"

#include "app/save_failure_notice.h"
#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "screens/story/story_screen.h"
#include "story/story_controller.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/round_button.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace tst_full_disk_journey {

namespace {

// A demonstration family whose state is kept in files on a disk that can
// be made to refuse writes.
struct FullDiskApp : DemoWindow
{
    explicit FullDiskApp(std::shared_ptr<FaultyDisk> faultyDisk, const QString &stateFolder)
        : DemoWindow(QStringLiteral("1234"), AgeBucket::older,
                     [faultyDisk, stateFolder](FakePlatform &fake) {
                         fake.registry().registerPreferences(faultyDisk->store(stateFolder));
                     })
        , disk(std::move(faultyDisk))
        , folder(stateFolder)
    {
        state->markMicCoachDone();
        runTask(state->save());
    }

    [[nodiscard]] StorySessionController *controller() const
    {
        auto *story = screen<StoryScreen>();
        return story ? story->controller() : nullptr;
    }
    [[nodiscard]] bool inPhase(StoryPhase phase) const
    {
        StorySessionController *c = controller();
        return c && c->phase() == phase;
    }
    // Moves the clock on up to limitMs until done() holds; the disk's answers
    // come from the writer's thread in real time, so a busy machine is then
    // waited for a while with the clock standing still.
    bool untilWritten(const std::function<bool()> &done, int limitMs = 2000)
    {
        if (advanceUntil(done, limitMs, 50))
            return true;
        return QTest::qWaitFor(
            [&] {
                settle();
                return done();
            },
            10000);
    }
    // The state document on the disk, as a later run would read it.
    [[nodiscard]] QString stored() const
    {
        return FilePreferencesStore(folder).get(AppState::kStateKey).value_or(QString());
    }
    [[nodiscard]] bool parentEntryAsksForAParent() const
    {
        auto *entry = qobject_cast<RoundButton *>(Semantics::find(root.get(), QStringLiteral("家长入口")));
        return entry && entry->props().attention;
    }

    std::shared_ptr<FaultyDisk> disk;
    QString folder;
};

}  // namespace

class TestFullDiskJourney : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void aStoryToldWhileTheDiskFills()
    {
        QTemporaryDir folder;
        auto disk = std::make_shared<FaultyDisk>();
        FullDiskApp app(disk, folder.path());
        const BookPtr draft = app.state->createDraft(false);
        runTask(app.state->save());
        app.open(QStringLiteral("/story/") + draft->id);
        ToastLog toasts([&]() -> QWidget * { return app.root.get(); });
        Journey j(QStringLiteral("full-disk"), app.clock, [&] { return app.root.get(); });

        JOURNEY_CHECK(j, j.until([&] { return app.controller() && app.controller()->showStorySeeds(); }));
        JOURNEY_CHECK(j, app.press(app.controller()->visibleSeeds().first().accessibleLabel()));
        JOURNEY_CHECK(j, j.until([&] { return app.inPhase(StoryPhase::ready) && !app.controller()->speaking(); }));
        JOURNEY_CHECK(j, j.click(QStringLiteral("开始说话")));
        JOURNEY_CHECK(j, j.until([&] { return app.inPhase(StoryPhase::confirming); }, 30000));

        // The disk fills while the page is drawn.
        disk->failWith(WriteFailure::diskFull);
        JOURNEY_CHECK(j, j.click(QStringLiteral("对")));
        JOURNEY_CHECK(j, j.until([&] { return toasts.count(SaveFailureNotice::kChildLine) == 1; }, 120000));
        j.advance(300);
        JOURNEY_STEP(j, "the child is told calmly");
        JOURNEY_CHECK(j, j.until([&] { return app.inPhase(StoryPhase::revealed); }, 120000));
        JOURNEY_CHECK(j, app.state->saveFailure() == WriteFailure::diskFull);
        JOURNEY_CHECK(j, toasts.count(SaveFailureNotice::kChildLine) == 1);
        JOURNEY_CHECK(j, toasts.shown().filter(QStringLiteral("磁盘")).isEmpty());
        const QString page = draft->pages.value(0).text;
        JOURNEY_CHECK(j, !page.isEmpty() && !app.stored().contains(page));
        JOURNEY_STEP(j, "page drawn on a full disk");

        // More failed saves and retries: the child is told once.
        j.advance(3 * AppState::kSaveRetryMs, 250);
        JOURNEY_CHECK(j, toasts.count(SaveFailureNotice::kChildLine) == 1);

        // Back leaves the story at once; the draft stays in memory.
        JOURNEY_CHECK(j, j.click(QStringLiteral("返回，自动保存草稿")));
        JOURNEY_CHECK(j, j.until([&] { return app.path() == QStringLiteral("/child/home"); }, 5000));
        JOURNEY_CHECK(j, app.state->bookById(draft->id) && app.state->bookById(draft->id)->pages.size() == 1);
        JOURNEY_CHECK(j, !app.state->draftSaveFeedback());
        // The route is home as soon as the story is left; the page itself
        // comes in behind it and marks the entry on its first build.
        JOURNEY_CHECK(j, j.until([&] { return app.parentEntryAsksForAParent(); }));
        j.advance(600);
        JOURNEY_STEP(j, "home asks for a parent");

        // The parent area names the cause, once.
        JOURNEY_CHECK(j, j.click(QStringLiteral("家长入口")));
        JOURNEY_CHECK(j, j.until([&] { return app.path() == QStringLiteral("/gate"); }));
        for (const QChar digit : QStringLiteral("1234"))
            JOURNEY_CHECK(j, j.click(QString(digit)));
        JOURNEY_CHECK(j, j.until([&] { return app.path() == QStringLiteral("/parent/overview"); }));
        const QString told = SaveFailureNotice::parentText(WriteFailure::diskFull);
        JOURNEY_CHECK(j, j.until([&] { return toasts.contains(told); }));
        j.advance(300);
        JOURNEY_STEP(j, "parent told the disk is full");

        // Room again: the next retry lands everything, and nothing more is said.
        const qsizetype shown = toasts.shown().size();
        disk->failWith(std::nullopt);
        j.advance(AppState::kSaveRetryMs + 200);
        JOURNEY_CHECK(j, j.until([&] { return !app.state->saveFailure(); }));
        JOURNEY_CHECK(j, app.stored().contains(page));
        JOURNEY_CHECK(j, toasts.shown().size() == shown);
        JOURNEY_CHECK(j, toasts.count(told) == 1);
        JOURNEY_STEP(j, "saved once there is room");
    }

    void closingTheWindowTriesALastSave_data()
    {
        QTest::addColumn<bool>("roomAgain");
        QTest::newRow("the disk is still full") << false;
        QTest::newRow("room again before closing") << true;
    }

    void closingTheWindowTriesALastSave()
    {
        QFETCH(bool, roomAgain);
        QTemporaryDir folder;
        auto disk = std::make_shared<FaultyDisk>();
        FullDiskApp app(disk, folder.path());
        app.open(QStringLiteral("/child/home"));
        ToastLog toasts([&]() -> QWidget * { return app.root.get(); });

        disk->failWith(WriteFailure::notWritable);
        app.state->children()[0].nickname = QStringLiteral("米米");
        app.state->changed();
        QVERIFY(app.untilWritten([&] { return app.state->saveFailure().has_value(); }));
        if (roomAgain)
            disk->failWith(std::nullopt);

        app.root->close();
        QVERIFY(app.untilWritten(
            [&] { return !app.root->isVisible() || !toasts.shown().filter(QStringLiteral("再关一次")).isEmpty(); }));
        if (roomAgain) {
            // The last save landed, and the window closed behind it.
            QVERIFY(!app.root->isVisible());
            QVERIFY(app.stored().contains(QStringLiteral("米米")));
            return;
        }
        // Still open, saying why; closing again leaves without the change.
        QVERIFY(app.root->isVisible());
        QVERIFY(toasts.contains(SaveFailureNotice::quitText(WriteFailure::notWritable)));
        QVERIFY(!app.stored().contains(QStringLiteral("米米")));
        app.root->close();
        QVERIFY(!app.root->isVisible());
    }
};

PELLORIA_TEST(TestFullDiskJourney)

}  // namespace tst_full_disk_journey

#include "tst_full_disk_journey.moc"
