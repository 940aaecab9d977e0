// A story visit against a backend: another device moving the draft on, and
// leaving while the resume write is slow.
#include "data/app_state.h"
#include "data/draft_sync.h"
#include "story/story_controller.h"
#include "story/story_narration.h"

#include "app_fixture.h"
#include "fake_book_server.h"
#include "scripted_story_ports.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QTest>

#include <memory>

namespace tst_story_conflict {

namespace {
const QString kChild = QStringLiteral("c1");
const QString kDraft = QStringLiteral("d1");
}  // namespace

// Each test runs on a freshly built app, signed in with one draft. m_draft is the object the
// controller works on, so a test prepares a state by writing to it before begin(), and plays
// another device by changing the app's list or the server's record.
class TestStoryConflict : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<FakeBookServer> m_books;
    // Borrowed from the fixture, as is m_app; neither is owned here.
    FakeClock *m_clock = nullptr;
    AppState *m_app = nullptr;
    std::unique_ptr<ScriptedStoryBackend> m_story;
    std::unique_ptr<ScriptedNarrator> m_narrator;
    std::unique_ptr<ScriptedRecorder> m_recorder;
    BookPtr m_draft;
    std::unique_ptr<StorySessionController> m_controller;
    QList<StoryExit> m_exits;

    StorySessionController &controller()
    {
        // Call it once per test and keep the reference: another call destroys the controller that
        // the earlier reference points to.
        m_controller = std::make_unique<StorySessionController>(m_app, m_story.get(), m_draft, m_narrator.get(),
                                                                m_recorder.get());
        // The controller is also the context object, so the connection ends with it.
        QObject::connect(m_controller.get(), &StorySessionController::exits, m_controller.get(),
                         [this](const StoryExit &exit) { m_exits.append(exit); });
        return *m_controller;
    }

    // No resume write of the draft in flight (a listener ignores changes meanwhile).
    bool settled()
    {
        return QTest::qWaitFor([this] { return !m_app->isSyncingDraft(kDraft); }, 5000);
    }

    // Another device's version of the draft, listed in place of this one.
    BookPtr listOtherVersion()
    {
        // A separate copy: changes to it leave the controller's m_draft as it was, which is what
        // lets the two versions differ.
        auto other = std::make_shared<Book>(*m_draft);
        // Taken by reference, so the assignment replaces the entry in the app's own list. Nobody
        // is told yet; the caller first shapes the copy, then calls notifyListeners().
        for (BookPtr &book : m_app->books()) {
            if (book->id == kDraft)
                book = other;
        }
        return other;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>(
            AppFixture::Options{.start = QDateTime(QDate(2026, 12, 16), QTime(9, 0))});
        m_clock = m_fixture->clock.get();
        m_app = m_fixture->state.get();
        m_fixture->family->addChild(kChild, QStringLiteral("小米"));
        m_books = std::make_unique<FakeBookServer>(*m_fixture->family);
        // The draft has to be on the server before signing in, since bookById() looks for it right
        // after.
        m_books->addDraft(kChild, kDraft, 1, 0);
        QVERIFY(m_fixture->signIn());
        m_draft = m_app->bookById(kDraft);
        QVERIFY(m_draft);
        m_app->markMicCoachDone();
        m_story = std::make_unique<ScriptedStoryBackend>();
        m_narrator = std::make_unique<ScriptedNarrator>();
        m_recorder = std::make_unique<ScriptedRecorder>();
        m_exits.clear();
    }

    void cleanup()
    {
        // The controller goes first, as it holds plain pointers to the app, the backend, the
        // narrator and the recorder.
        if (m_controller)
            m_controller->dispose();
        m_controller.reset();
        // A test may end with a request still held. Its answer is let through and handled here,
        // while the state and the fake servers still exist.
        m_fixture->family->server().releaseHeld();
        QCoreApplication::processEvents();
        m_fixture->state.reset();
        m_app = nullptr;
        m_draft.reset();
        m_story.reset();
        m_narrator.reset();
        m_recorder.reset();
        m_books.reset();
        m_fixture.reset();
    }

    void movedOnDraftStopsBeforeAnythingStarts()
    {
        // A revision of -1 marks a draft that another device has moved on; the controller writes
        // the same value when it finds a conflict during a visit.
        m_draft->draftSyncRevision = -1;
        auto &c = controller();
        c.begin(true);
        QCOMPARE(c.phase(), StoryPhase::network);
        QVERIFY(c.draftConflict());
        QVERIFY(c.editingStopped());
        QVERIFY(m_narrator->warmed.isEmpty());
        // The prompt is the only thing said; either conflict sentence will do.
        QCOMPARE(m_narrator->spoken, QStringList{c.prompt()});
        QVERIFY(c.prompt() == DraftSync::kConflictNewer || c.prompt() == DraftSync::kConflictBothKept);
    }

    void newerVersionElsewhereShowsTheConflict_data()
    {
        QTest::addColumn<int>("revisionAhead");
        QTest::addColumn<int>("pagesAhead");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("completing");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("same version") << 0 << 0 << false << false << false;
        QTest::newRow("revision ahead") << 1 << 0 << false << false << true;
        QTest::newRow("more pages") << 0 << 1 << false << false << true;
        QTest::newRow("finished elsewhere") << 0 << 0 << true << false << true;
        // A visit that is itself completing the book takes a finished copy as no conflict.
        QTest::newRow("finished while completing") << 0 << 0 << true << true << false;
    }

    void newerVersionElsewhereShowsTheConflict()
    {
        QFETCH(int, revisionAhead);
        QFETCH(int, pagesAhead);
        QFETCH(bool, finished);
        QFETCH(bool, completing);
        auto &c = controller();
        c.begin(false);
        QCOMPARE(c.phase(), StoryPhase::ready);
        // Without this wait the notification below could be ignored, and the rows expecting no
        // conflict would pass without testing anything.
        QVERIFY(settled());
        if (completing)
            c.set(StoryPhase::completing, QString());

        BookPtr other = listOtherVersion();
        // With the draft at revision 3, "revision ahead" lists a copy at 4 and the other rows one
        // at 3, so each row differs in one respect only.
        other->draftSyncRevision = m_draft->draftSyncRevision.value_or(-1) + revisionAhead;
        for (int i = 0; i < pagesAhead; ++i) {
            StoryPage page;
            page.id = QStringLiteral("far-%1").arg(i);
            // Page indexes count from 1: a draft of one page gets its next page at index 2.
            page.index = int(other->pages.size()) + 1;
            other->pages.append(page);
        }
        if (finished)
            other->life = BookLifecycle::finished;
        m_app->notifyListeners();

        QFETCH(bool, conflict);
        QCOMPARE(c.draftConflict(), conflict);
        QCOMPARE(c.phase() == StoryPhase::network, conflict);
        if (conflict) {
            QCOMPARE(m_draft->draftSyncRevision, std::optional(-1));
            QVERIFY(c.editingStopped());
        }
    }

    void newerPictureElsewhereIsIgnoredDuringARedraw()
    {
        auto &c = controller();
        // Set before begin(), which then resumes at the revealed picture, where a redraw can be
        // asked for.
        m_draft->draftStep = DraftStep::revealed;
        c.begin(true);
        QCOMPARE(c.phase(), StoryPhase::revealed);
        QVERIFY(settled());
        c.redrawDirect();
        QVERIFY(c.redrawing());
        BookPtr other = listOtherVersion();
        // Revision and page count stay equal; only the picture is newer.
        other->pages[0].rev += 1;
        m_app->notifyListeners();
        QVERIFY(!c.draftConflict());
        // After the redraw a newer picture elsewhere is a conflict.
        m_story->answerDrawing(PageFailed{false});
        // The redraw fails, so this device gains no newer picture of its own and the listed copy
        // is still ahead.
        QCoreApplication::processEvents();
        QVERIFY(!c.redrawing());
        // The same copy is announced again: what was ignored during the redraw is found now.
        m_app->notifyListeners();
        QVERIFY(c.draftConflict());
    }

    // Another device wrote the same checkpoint first: this device's next
    // write is refused, and the server's copy is read back. Until it is, the
    // draft stays the child's to go on with: a tap starts at once, and the
    // copies agreeing changes nothing.
    void tapWhileARefusedWriteSettlesStartsAtOnce()
    {
        auto &c = controller();
        c.begin(false);
        QCOMPARE(c.phase(), StoryPhase::ready);
        QVERIFY(settled());
        QJsonObject record = m_books->record(kDraft);
        QJsonObject resume = record.value(QLatin1String("draftResume")).toObject();
        // If the server holds revision 1, the other device's write makes it 2, while this device
        // still believes in 1.
        const int theirs = resume.value(QLatin1String("revision")).toInt() + 1;
        resume.insert(QStringLiteral("revision"), theirs);
        // QJsonObject hands out copies, so the changed inner object has to be put back into the
        // record.
        record.insert(QStringLiteral("draftResume"), resume);
        m_books->put(record);
        // Holding the read-back keeps the draft between refusal and settlement for as long as the
        // test needs.
        m_books->holdDraftReads.insert(kDraft);
        m_draft->draftSyncDirty = true;
        m_app->persistDraft(m_draft);
        FakeBackend &server = m_fixture->family->server();
        // One held request means the write was refused and the read-back is waiting.
        QVERIFY(QTest::qWaitFor([&server] { return server.heldCount() == 1; }, 5000));
        QCOMPARE(m_draft->draftSyncRevision, std::optional(theirs - 1));
        QVERIFY(m_app->isSyncingDraft(kDraft));

        RunningTask tap(c.startRecording());
        // The read is still held here, so recording cannot have waited for it.
        QVERIFY(tap.wait(5000));
        QCOMPARE(m_recorder->starts, 1);
        QCOMPARE(c.phase(), StoryPhase::listening);

        server.releaseHeld();
        QVERIFY(QTest::qWaitFor([this] { return !m_app->isSyncingDraft(kDraft); }, 5000));
        m_app->notifyListeners();
        QVERIFY(!c.draftConflict());
        QCOMPARE(c.phase(), StoryPhase::listening);
        // The server's revision is taken over without a conflict, since only the number differed.
        QCOMPARE(m_draft->draftSyncRevision, std::optional(theirs));
        QVERIFY(!m_app->hasDraftConflict(kDraft));
    }

    void leavingWaitsAtMostTwoSecondsForTheResumeWrite()
    {
        auto &c = controller();
        c.begin(false);
        QVERIFY(settled());
        // Held only after earlier writes are through, so the write that hangs is the one made by
        // leaving.
        m_books->holdResume.insert(kDraft);
        m_draft->pending = QStringLiteral("小兔笑了。");  // a change the checkpoint must carry
        RunningTask leaving(c.persistAndExit());
        // The write must be under way before the clock moves, or the two seconds might not be
        // counted from its start.
        QVERIFY(QTest::qWaitFor([this] { return m_app->isSyncingDraft(kDraft); }, 2000));
        // Fake time: at 1999 ms the exit must still be waiting, and one more millisecond reaches
        // the limit of 2000. Events are processed in between so that an early exit would show.
        m_clock->advance(1999);
        QCoreApplication::processEvents();
        QVERIFY(m_exits.isEmpty());
        m_clock->advance(1);
        QVERIFY(leaving.wait(2000));
        QCOMPARE(m_exits.size(), 1);
        // The child gets home although the write is still unanswered; cleanup() releases it.
        QVERIFY(std::holds_alternative<ExitHome>(m_exits.first()));
    }
};

PELLORIA_TEST(TestStoryConflict)

}  // namespace tst_story_conflict

#include "tst_story_conflict.moc"
