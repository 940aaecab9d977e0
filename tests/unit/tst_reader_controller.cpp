// The reading of one book without a screen: the cover phases from the
// opening to the farewell and the replay, autoplay and the page turn, the
// application going to the background, the voices, failed narration,
// reduced motion, captions, a book that loses pages, and the offline copy.
#include "core/audio_cache.h"
#include "core/media_cache.h"
#include "data/app_state.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "scripted_story_ports.h"
#include "story/reader_controller.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_reader_controller {

namespace {

// A demonstration state with one younger child and a finished book of three
// pages, scripted voices for the guide and the pages, and the reader on them.
struct ReaderFixture
{
    ReaderFixture()
        : app(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
    {
        const TaskOutcome loaded = runTask(app->load());
        if (!loaded.ok())
            qWarning() << "load:" << loaded.describe();
        app->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐰"));
        book = app->createDraft(false);
        const QStringList texts{QStringLiteral("小兔子走进森林。"), QStringLiteral("它坐上一条小船。"),
                                QStringLiteral("最后它回到草地睡觉。")};
        for (int i = 0; i < 3; ++i) {
            StoryPage page;
            page.id = QStringLiteral("p%1").arg(i + 1);
            page.index = i + 1;
            page.text = texts[i];
            page.illustration = QStringLiteral("forest");
            book->pages << page;
        }
        app->completeBook(book, QStringLiteral("小兔子的船"));
        // The narration as the backend makes it for a finished book.
        for (int i = 0; i < 3; ++i) {
            book->pages[i].narr = QStringLiteral("https://media.example/narr-%1").arg(i + 1);
            book->pages[i].tim = {100, 200, 300};
        }
    }

    ~ReaderFixture()
    {
        reader.reset();
        app.reset();
    }

    ReaderController &open(bool withCover = false)
    {
        reader = std::make_unique<ReaderController>(app.get(), book->id, withCover, &guide, &pages);
        changes = std::make_unique<QSignalSpy>(reader.get(), &ReaderController::changed);
        jumps = std::make_unique<QSignalSpy>(reader.get(), &ReaderController::pageJumped);
        stages = std::make_unique<QSignalSpy>(reader.get(), &ReaderController::stageChanged);
        failures = std::make_unique<QSignalSpy>(reader.get(), &ReaderController::narrationFailed);
        return *reader;
    }

    // Runs due timers and posted events.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            clock.flush();
            QCoreApplication::processEvents();
        }
    }

    void advance(qint64 ms)
    {
        clock.advance(ms);
        settle();
    }

    FakeClock clock;
    FakePlatform platform;
    std::unique_ptr<AppState> app;
    ScriptedNarrator guide;
    ScriptedNarrator pages;
    BookPtr book;
    std::unique_ptr<ReaderController> reader;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<QSignalSpy> jumps;
    std::unique_ptr<QSignalSpy> stages;
    std::unique_ptr<QSignalSpy> failures;
};

using Phase = ReaderController::CoverPhase;
using Voice = ReaderController::VoiceTrack;

}  // namespace

class TestReaderController : public QObject
{
    Q_OBJECT

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }
    void cleanup() { MediaScope::setPlatformReduceMotion(false); }

    // The cover opens over 860 ms, every page is read at 0.7 and turned by
    // itself over 430 ms, the cover closes and the guide says goodbye;
    // "再听一遍" opens it again with autoplay back on.
    void aWholeBookFromTheCoverToTheFarewell()
    {
        ReaderFixture f;
        f.pages.hold = true;
        f.guide.hold = true;
        ReaderController &reader = f.open(true);
        QVERIFY(reader.bookFound());
        QCOMPARE(reader.coverPhase(), Phase::opening);
        QVERIFY(reader.locked());
        f.settle();
        QVERIFY(f.pages.spoken.isEmpty());  // nothing until the view opens the book

        reader.openAndPlay();
        f.advance(430);
        QCOMPARE(reader.coverPhase(), Phase::opening);
        QVERIFY(reader.coverMotion()->value() > 0.2 && reader.coverMotion()->value() < 0.8);
        f.advance(440);
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QCOMPARE(f.pages.spoken, QStringList{f.book->pages[0].text});
        QCOMPARE(f.pages.playedUrls.last(), f.book->pages[0].narr);
        QCOMPARE(f.pages.playedSpeeds.last(), std::optional<double>(0.7));
        QVERIFY(reader.playing());

        // The caption lights up as the narration reports.
        const qsizetype changed = f.changes->size();
        f.pages.reportProgress(4);
        QCOMPARE(reader.highlighted(), 4);
        QVERIFY(f.changes->size() > changed);

        // The page turns by itself, then the next is read.
        f.pages.finishLine();
        f.settle();
        QCOMPARE(reader.pageIndex(), 1);
        QCOMPARE(reader.turningFrom(), std::optional<int>(0));
        QCOMPARE(reader.shownPage(), 0);
        QCOMPARE(reader.highlighted(), 0);
        QCOMPARE(f.jumps->size(), 1);
        QCOMPARE(f.jumps->last().at(0).toInt(), 1);
        QCOMPARE(f.stages->size(), 1);
        QVERIFY(reader.locked());
        f.advance(300);
        QCOMPARE(f.pages.spoken.size(), 1);
        f.advance(140);
        QVERIFY(!reader.turningFrom());
        QCOMPARE(f.pages.spoken.last(), f.book->pages[1].text);
        f.pages.finishLine();
        f.settle();
        f.advance(440);
        QCOMPARE(f.pages.spoken.last(), f.book->pages[2].text);

        // After the last page the cover closes, then the farewell.
        f.pages.finishLine();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::closing);
        QVERIFY(!reader.playing());
        QVERIFY(reader.endPhase());
        QCOMPARE(f.stages->size(), 3);
        f.advance(870);
        QCOMPARE(reader.coverPhase(), Phase::farewell);
        QCOMPARE(f.guide.spoken.last(), ReaderController::kFarewell);
        f.guide.finishLine();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::finished);

        // Listening again: from page 1, autoplay back on.
        reader.toggleAutoplay();
        QVERIFY(!reader.autoplay());
        reader.replay();
        QCOMPARE(reader.coverPhase(), Phase::reopening);
        QVERIFY(reader.autoplay());
        QCOMPARE(reader.pageIndex(), 0);
        QCOMPARE(f.jumps->last().at(0).toInt(), 0);
        f.advance(870);
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QCOMPARE(f.pages.spoken.last(), f.book->pages[0].text);
        QCOMPARE(f.pages.spoken.size(), 4);
    }

    void goingToTheBackgroundPausesAndComingBackResumesNothing()
    {
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open();
        QCOMPARE(reader.coverPhase(), Phase::reading);
        reader.play();
        QVERIFY(reader.playing());
        reader.lifecycleChanged(AppLifecycle::paused);
        f.settle();
        QVERIFY(!reader.playing());
        QVERIFY(f.pages.stops > 0);
        QVERIFY(!f.pages.lineRunning());
        reader.lifecycleChanged(AppLifecycle::resumed);
        f.advance(2000);
        QVERIFY(!reader.playing());
        QCOMPARE(f.pages.spoken.size(), 1);
        // Play again, and read on to the end on the clock.
        f.pages.hold = false;
        reader.play();
        for (int i = 0; i < 6; ++i)
            f.advance(500);
        QCOMPARE(f.pages.spoken.size(), 4);
        QCOMPARE(reader.coverPhase(), Phase::finished);
        QCOMPARE(f.guide.spoken.last(), ReaderController::kFarewell);
    }

    // The cover opens, but the narration does not start; the farewell is
    // not said in the background either.
    void theBackgroundKeepsTheCoverSilent()
    {
        ReaderFixture f;
        ReaderController &reader = f.open(true);
        reader.openAndPlay();
        f.advance(300);
        reader.lifecycleChanged(AppLifecycle::inactive);
        f.advance(600);
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QVERIFY(f.pages.spoken.isEmpty());
        QVERIFY(!reader.playing());

        reader.go(2);
        f.advance(10);
        reader.play();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::closing);
        f.advance(870);
        QCOMPARE(reader.coverPhase(), Phase::finished);
        QVERIFY(f.guide.spoken.isEmpty());
    }

    void aFailedNarrationStopsWithARetry_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("fails") << false;
        QTest::newRow("never ends") << true;
    }
    void aFailedNarrationStopsWithARetry()
    {
        QFETCH(bool, hangs);
        ReaderFixture f;
        ReaderController &reader = f.open();
        if (hangs) {
            f.pages.hold = true;
            reader.play();
            f.advance(ReaderController::kNarrationGraceMs - 1);
            QVERIFY(reader.playing());
            QVERIFY(f.failures->isEmpty());
            f.advance(ReaderController::kNarrationMsPerCharacter * int(f.book->pages[0].text.size()) + 1);
        } else {
            f.pages.failNext = true;
            f.pages.failAtOnce = true;
            reader.play();
            f.settle();
        }
        QVERIFY(!reader.playing());
        QCOMPARE(reader.pageIndex(), 0);
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QCOMPARE(f.failures->size(), 1);
        // Nothing moves on by itself over a page that was not heard.
        f.advance(2000);
        QCOMPARE(reader.pageIndex(), 0);
        // Trying again reads the page again.
        f.pages.hold = false;
        reader.play();
        f.settle();
        QCOMPARE(f.pages.spoken.size(), 2);
        QCOMPARE(f.pages.spoken.last(), f.book->pages[0].text);
        QCOMPARE(f.failures->size(), 1);
    }

    // A narration the child left behind (a pause, a swipe) never counts as failed.
    void aStoppedNarrationIsNoFailure()
    {
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open();
        reader.play();
        reader.pause();
        f.advance(ReaderController::kNarrationGraceMs + 60'000);
        QVERIFY(f.failures->isEmpty());
        QVERIFY(!reader.playing());
    }

    void autoplayOffStaysOnThePageAndASwipeSilences()
    {
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open();
        reader.toggleAutoplay();
        reader.play();
        f.pages.finishLine();
        f.settle();
        QCOMPARE(reader.pageIndex(), 0);
        QVERIFY(!reader.playing());
        // A swipe during narration stops it; the new page stays silent.
        reader.play();
        QVERIFY(reader.playing());
        reader.onPageChanged(2);
        QCOMPARE(reader.pageIndex(), 2);
        QVERIFY(!reader.playing());
        QVERIFY(!f.pages.lineRunning());
        QVERIFY(f.jumps->isEmpty());  // the page view is already there
        f.advance(1000);
        QCOMPARE(f.pages.spoken.size(), 2);
    }

    // Page moves: one step either way turns, a longer one jumps; nothing
    // moves outside the book or while a turn runs.
    void pageMoves()
    {
        ReaderFixture f;
        ReaderController &reader = f.open();
        reader.go(2);
        f.settle();
        QCOMPARE(reader.pageIndex(), 2);
        QVERIFY(!reader.turningFrom());
        QVERIFY(f.stages->isEmpty());
        reader.go(3);
        reader.go(-1);
        QCOMPARE(reader.pageIndex(), 2);
        reader.go(1);
        f.settle();
        QCOMPARE(reader.turningFrom(), std::optional<int>(2));
        reader.go(0);
        reader.onPageChanged(0);
        QCOMPARE(reader.pageIndex(), 1);
        f.advance(440);
        QVERIFY(!reader.turningFrom());
        QVERIFY(!reader.playing());
        QVERIFY(f.pages.spoken.isEmpty());
    }

    void theChosenVoiceReadsWhereThePageHasIt_data()
    {
        QTest::addColumn<Voice>("track");
        QTest::addColumn<bool>("pageHasIt");
        QTest::addColumn<QString>("url");
        QTest::addColumn<double>("speed");
        QTest::newRow("guide") << Voice::partner << false << "https://media.example/narr-1" << 0.7;
        QTest::newRow("parent") << Voice::parent << true << "https://media.example/parent-1" << 1.0;
        QTest::newRow("parent, page without") << Voice::parent << false << "https://media.example/narr-1" << 0.7;
        QTest::newRow("child") << Voice::child << true << "https://media.example/rec-1" << 1.0;
        QTest::newRow("child, page without") << Voice::child << false << "https://media.example/narr-1" << 0.7;
    }
    void theChosenVoiceReadsWhereThePageHasIt()
    {
        QFETCH(Voice, track);
        QFETCH(bool, pageHasIt);
        QFETCH(QString, url);
        QFETCH(double, speed);
        ReaderFixture f;
        StoryPage &page = f.book->pages[0];
        if (pageHasIt && track == Voice::parent)
            page.parentNarr = QStringLiteral("https://media.example/parent-1");
        if (pageHasIt && track == Voice::child)
            page.recUrl = QStringLiteral("https://media.example/rec-1");
        f.book->pages[2].parentNarr = QStringLiteral("https://media.example/parent-3");
        f.book->pages[2].recUrl = QStringLiteral("https://media.example/rec-3");
        ReaderController &reader = f.open();
        QVERIFY(reader.hasParentVoice());
        QVERIFY(reader.hasChildRecording());
        if (track != Voice::partner)
            reader.setVoiceTrack(track);
        QCOMPARE(reader.voiceTrack(), track);
        reader.play();
        f.settle();
        QCOMPARE(f.pages.playedUrls.last(), std::optional<QString>(url));
        QCOMPARE(f.pages.playedSpeeds.last(), std::optional<double>(speed));
        // Choosing the same voice again goes back to the guide's.
        if (track != Voice::partner) {
            reader.setVoiceTrack(track);
            QCOMPARE(reader.voiceTrack(), Voice::partner);
        }
    }

    // While a page is read, another voice starts it again from the start;
    // while paused only the choice changes.
    void switchingTheVoice()
    {
        ReaderFixture f;
        f.pages.hold = true;
        f.book->pages[0].parentNarr = QStringLiteral("https://media.example/parent-1");
        ReaderController &reader = f.open();
        reader.setVoiceTrack(Voice::parent);
        QVERIFY(f.pages.spoken.isEmpty());
        reader.play();
        f.pages.reportProgress(3);
        reader.setVoiceTrack(Voice::parent);
        f.settle();
        QCOMPARE(f.pages.spoken.size(), 2);
        QCOMPARE(f.pages.playedUrls.last(), f.book->pages[0].narr);
        QCOMPARE(reader.highlighted(), 0);
        QVERIFY(reader.playing());
        QVERIFY(f.failures->isEmpty());
    }

    // With reduced motion the cover opens and closes at once and pages
    // change without a turn.
    void reducedMotionOpensAndTurnsAtOnce()
    {
        MediaScope::setPlatformReduceMotion(true);
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open(true);
        QCOMPARE(reader.coverPhase(), Phase::opening);
        reader.openAndPlay();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QCOMPARE(f.pages.spoken.size(), 1);
        f.pages.finishLine();
        f.settle();
        QCOMPARE(reader.pageIndex(), 1);
        QVERIFY(!reader.turningFrom());
        QVERIFY(f.stages->isEmpty());
        QCOMPARE(f.pages.spoken.size(), 2);
        reader.go(2);
        f.settle();
        f.pages.hold = false;
        reader.play();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::finished);
    }

    // Reduced motion switched on while a turn or the cover runs: the motion
    // stops where it is and its step goes on as if it had ended.
    void reducedMotionSwitchedOnMidway()
    {
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open(true);
        reader.openAndPlay();
        f.advance(200);
        MediaScope::setPlatformReduceMotion(true);
        reader.motionSettingChanged();
        f.settle();
        QCOMPARE(reader.coverPhase(), Phase::reading);
        QCOMPARE(f.pages.spoken.size(), 1);
        MediaScope::setPlatformReduceMotion(false);
        reader.motionSettingChanged();  // nothing to stop
        f.pages.finishLine();
        f.settle();
        QCOMPARE(reader.turningFrom(), std::optional<int>(0));
        f.advance(100);
        MediaScope::setPlatformReduceMotion(true);
        reader.motionSettingChanged();
        f.settle();
        QVERIFY(!reader.turningFrom());
        QCOMPARE(f.pages.spoken.last(), f.book->pages[1].text);
    }

    void captions_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("pageText");
        QTest::addColumn<bool>("shown");
        QTest::newRow("younger, page text off") << false << false << false;
        QTest::newRow("younger, page text on") << false << true << true;
        QTest::newRow("older, page text off") << true << false << true;
    }
    void captions()
    {
        QFETCH(bool, older);
        QFETCH(bool, pageText);
        QFETCH(bool, shown);
        ReaderFixture f;
        f.app->children().first().age = older ? AgeBucket::older : AgeBucket::younger;
        f.app->settings().text = pageText;
        ReaderController &reader = f.open();
        QCOMPARE(reader.captionsShown(), shown);
        QVERIFY(!reader.captionsOverride());
        // The child's choice wins over the setting from then on.
        reader.toggleCaptions();
        QCOMPARE(reader.captionsShown(), !shown);
        f.app->settings().text = !pageText;
        QCOMPARE(reader.captionsShown(), !shown);
        reader.toggleCaptions();
        QCOMPARE(reader.captionsShown(), shown);
    }

    // A book that loses pages while read keeps the page index inside it;
    // a book that goes is no longer found.
    void theBookChangingUnderneath()
    {
        ReaderFixture f;
        ReaderController &reader = f.open();
        reader.go(2);
        f.settle();
        f.book->pages.removeLast();
        f.app->notifyListeners();
        QCOMPARE(reader.pageIndex(), 1);
        f.app->deleteBook(f.book->id);
        QVERIFY(!reader.bookFound());
        QCOMPARE(reader.pageCount(), 0);
        reader.play();
        QVERIFY(!reader.playing());
    }

    void aMissingBookReadsNothing()
    {
        ReaderFixture f;
        ReaderController reader(f.app.get(), QStringLiteral("gone"), true, &f.guide, &f.pages);
        QVERIFY(!reader.bookFound());
        QCOMPARE(reader.coverPhase(), Phase::reading);
        reader.openAndPlay();
        reader.play();
        f.settle();
        QVERIFY(f.pages.spoken.isEmpty());
        QVERIFY(!reader.playing());
    }

    // Closing stops the narration, and nothing starts or is announced after.
    void closingEndsTheVisit()
    {
        ReaderFixture f;
        f.pages.hold = true;
        ReaderController &reader = f.open();
        reader.play();
        const int stops = f.pages.stops;
        reader.close();
        f.settle();
        QVERIFY(f.pages.stops > stops);
        QVERIFY(!f.pages.lineRunning());
        const qsizetype changed = f.changes->size();
        reader.play();
        reader.go(1);
        f.advance(1000);
        QCOMPARE(f.pages.spoken.size(), 1);
        QCOMPARE(f.changes->size(), changed);
        QVERIFY(f.failures->isEmpty());
    }

    // The offline copy: every picture and narration fetched; a part that
    // fails leaves the book not ready, so the child can try again.
    void theOfflineCopy()
    {
        QTemporaryDir folder;
        FakeBackend server;
        QNetworkAccessManager network;
        MediaCache::configureForTests(folder.path() + QStringLiteral("/media"), &network);
        AudioCache::configureForTests(folder.path() + QStringLiteral("/audio_cache"), &network);
        ReaderFixture f;
        for (int i = 0; i < 3; ++i) {
            f.book->pages[i].illustration = server.baseUrl() + QStringLiteral("/media/p%1").arg(i + 1);
            f.book->pages[i].narr = server.baseUrl() + QStringLiteral("/media/n%1").arg(i + 1);
            server.on("GET", QStringLiteral("/media/p%1").arg(i + 1), FakeReply::raw("picture", 200));
        }
        server.on("GET", QStringLiteral("/media/n1"), FakeReply::raw("voice", 200));
        server.on("GET", QStringLiteral("/media/n2"), FakeReply::raw("voice", 200));
        server.on("GET", QStringLiteral("/media/n3"), FakeReply::raw("gone", 404));
        ReaderController &reader = f.open();
        QVERIFY(!reader.offlineReady());
        QSignalSpy copied(&reader, &ReaderController::offlineCopied);

        reader.downloadOffline();
        QVERIFY(reader.downloading());
        reader.downloadOffline();  // one copy at a time
        QVERIFY(copied.wait(5000));
        QCOMPARE(copied.size(), 1);
        QCOMPARE(copied.last().at(0).toBool(), false);
        QVERIFY(!reader.downloading());
        QVERIFY(!reader.offlineReady());

        server.on("GET", QStringLiteral("/media/n3"), FakeReply::raw("voice", 200));
        reader.downloadOffline();
        QVERIFY(copied.wait(5000));
        QCOMPARE(copied.last().at(0).toBool(), true);
        QVERIFY(reader.offlineReady());
        QCOMPARE(server.requestsTo("GET", QStringLiteral("/media/n1")).size(), 1);

        // A reader opened later knows the book is kept.
        f.open();
        QVERIFY(f.reader->offlineReady());
        f.reader.reset();
        MediaCache::configureForTests(QString(), nullptr);
        AudioCache::configureForTests(QString(), nullptr);
    }
};

PELLORIA_TEST(TestReaderController)

}  // namespace tst_reader_controller

#include "tst_reader_controller.moc"
