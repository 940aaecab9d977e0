// Draft synchronisation between two application states on one fake backend,
// the merge rules, retries on the project clock and the save notice.
#include "data/api.h"
#include "data/app_state.h"
#include "data/draft_sync.h"

#include "app_fixture.h"
#include "fake_book_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_draft_sync {

namespace {

// The draft id is also written out in kResumePath and in request paths further down, such as the
// one for copies, so changing it means changing those strings too.
const QString kChild = QStringLiteral("c1");
const QString kDraft = QStringLiteral("d1");
const QString kResumePath = QStringLiteral("/drafts/d1/resume");

// One device of the family: its own preferences, client and state.
struct Device
{
    std::unique_ptr<AppFixture> app;
    // Borrowed from app, which owns the state. It is null until signIn sets it and must not
    // outlive app, so cleanup replaces the whole Device rather than app alone.
    AppState *state = nullptr;
};

// Runs a task yielding a book while the test drives the clock.
struct BookTask
{
    // Two levels of empty: no value means the task is still running, while a null book means it
    // ended without one. The declaration order matters, because the constructor hands result to
    // run() while it initialises task, so result has to be built first. Sharing it keeps the
    // target alive for as long as the coroutine holds its copy.
    std::shared_ptr<std::optional<BookPtr>> result = std::make_shared<std::optional<BookPtr>>();
    QCoro::Task<> task;

    // Static, with both arguments taken by value, so the coroutine frame owns the task and a share
    // of the result and does not depend on the BookTask object staying where it is.
    static QCoro::Task<> run(QCoro::Task<BookPtr> task, std::shared_ptr<std::optional<BookPtr>> out)
    {
        try {
            out->emplace(co_await std::move(task));
        } catch (...) {
            // A thrown error still fills the result, so wait() ends instead of running into its
            // time limit. A null book therefore stands for a failure as well as for a task that
            // yielded none.
            out->emplace(nullptr);
        }
    }
    explicit BookTask(QCoro::Task<BookPtr> t)
        : task(run(std::move(t), result))
    {}
    // The 5000 ms are real time spent running the event loop; the fake clock does not move here. A
    // test that expects a timeout has to advance m_clock before it calls this.
    bool wait()
    {
        return QTest::qWaitFor([this] { return result->has_value(); }, 5000);
    }
};

// Counts the writes that arrived at the path, including those answered with an error: one PUT
// answered with 500 counts as 1. Tests that write repeatedly compare against this running total.
int putsTo(FakeBackend &server, const QString &path)
{
    return int(server.requestsTo("PUT", path).size());
}

}  // namespace

// Each test works on real AppState objects against the fake backend. It edits a listed draft,
// calls persistDraft, waits with settled(), then checks the draft's revision and dirty mark, the
// conflict copies and what the server recorded. Two kinds of time are in play: waits for replies
// use real time, while timeouts, retries and notices move with m_clock when a test advances it.
class TestDraftSync : public QObject
{
    Q_OBJECT

private:
    Device m_a;  // holds the clock and the family's backend
    Device m_b;
    FakeClock *m_clock = nullptr;
    FakeFamilyBackend *m_backend = nullptr;
    // Built on the backend that m_a's fixture owns, so it has to be released before m_a.
    std::unique_ptr<FakeBookServer> m_books;

    // The second device is made after the first (their platforms nest) and
    // goes before it.
    void signIn(Device &device)
    {
        // The first device already has its fixture from init. The second borrows the first's
        // family through a raw pointer, so m_a.app must exist at this point and stay alive as long
        // as m_b.
        if (&device == &m_b)
            m_b.app = std::make_unique<AppFixture>(AppFixture::Options{.sameFamilyAs = m_a.app.get()});
        device.state = device.app->state.get();
        QVERIFY(device.app->signIn());
    }

    // Both devices signed in; the first moves the draft on to its ideas and
    // writes it, leaving the second's copy a revision behind. The first's
    // copy, or null when its write did not settle.
    BookPtr firstDeviceMovesAhead()
    {
        signIn(m_a);
        // B has to sign in before A writes. It then loads the draft at revision 0, while A's write
        // takes the server to 1; signing in afterwards would give B the new revision and nothing
        // would be stale.
        signIn(m_b);
        BookPtr mine = m_a.state->bookById(kDraft);
        mine->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(mine);
        return settled(*m_a.state) ? mine : nullptr;
    }

    // Waits until no resume write of the draft is in flight on that device.
    static bool settled(AppState &state, const QString &id = kDraft)
    {
        // This tells that a write has ended, not that it succeeded: after an error the draft is
        // settled but still dirty. It can be called straight after persistDraft, because the draft
        // counts as syncing from that call on.
        return QTest::qWaitFor([&] { return !state.isSyncingDraft(id); }, 5000);
    }

    // A bare state for the merge rules: no backend, nothing saved.
    static std::unique_ptr<AppState> bareState()
    {
        // The merge tests add a child themselves before they use activeChild(). The same
        // constructor call followed by load() stands for a restart of the app in other tests.
        return std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
    }

private slots:
    // Qt Test runs this before every test function and every data row, so each starts with a new
    // backend holding one child and one draft. The draft has one page and stands at revision 0,
    // the numbers from which the later expectations are counted.
    void init()
    {
        m_a.app = std::make_unique<AppFixture>(
            AppFixture::Options{.start = QDateTime(QDate(2026, 12, 16), QTime(9, 0))});
        m_clock = m_a.app->clock.get();
        m_backend = m_a.app->family.get();
        m_backend->addChild(kChild, QStringLiteral("小米"));
        m_books = std::make_unique<FakeBookServer>(*m_backend);
        m_books->addDraft(kChild, kDraft, 1, 0);
    }

    // The order undoes init and signIn: the second device goes first, then the book server, which
    // refers to the backend, and last the first device, which owns both clock and backend. The two
    // raw pointers are cleared because their targets went with m_a.
    void cleanup()
    {
        m_b = {};
        m_books.reset();
        m_a = {};
        m_clock = nullptr;
        m_backend = nullptr;
    }

    void changeOnOneDeviceReachesTheOther()
    {
        signIn(m_a);
        signIn(m_b);
        BookPtr draft = m_a.state->bookById(kDraft);
        QVERIFY(draft);
        // A revision of 0 is a real server revision and differs from an empty optional, which
        // means the draft has none.
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(0));

        draft->draftStep = DraftStep::ideas;
        draft->draftTitles = {QStringLiteral("小兔的船")};
        m_a.state->persistDraft(draft);
        // persistDraft marks the draft dirty at once, before any reply. The successful write then
        // clears the mark and takes over the server's new revision, here 0 to 1.
        QVERIFY(draft->draftSyncDirty);
        QVERIFY(settled(*m_a.state));
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(1));
        QVERIFY(!draft->draftSyncDirty);

        // B's copy is clean at revision 0 and the server stands at 1, so the refresh can take the
        // server's version without leaving a conflict copy.
        QVERIFY(runTask(m_b.state->refreshBooks()).ok());
        const BookPtr seen = m_b.state->bookById(kDraft);
        QVERIFY(seen);
        QCOMPARE(seen->draftStep, std::optional<DraftStep>(DraftStep::ideas));
        QCOMPARE(seen->draftTitles, QStringList{QStringLiteral("小兔的船")});
        QCOMPARE(seen->draftSyncRevision, std::optional<int>(1));
        QVERIFY(!m_b.state->hasDraftConflict(kDraft));

        // A page added elsewhere arrives too.
        m_books->addPage(kDraft, QStringLiteral("小兔划着船出发了。"));
        QVERIFY(runTask(m_b.state->refreshBooks()).ok());
        // One page from init plus the one just added on the server.
        QCOMPARE(m_b.state->bookById(kDraft)->pages.size(), 2);
    }

    void concurrentEditsKeepBothVersions()
    {
        signIn(m_a);
        signIn(m_b);
        BookPtr mine = m_a.state->bookById(kDraft);
        BookPtr theirs = m_b.state->bookById(kDraft);
        mine->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(mine);
        QVERIFY(settled(*m_a.state));

        // B still holds revision 0: its write is refused as stale.
        theirs->draftStep = DraftStep::naming;
        theirs->draftTitles = {QStringLiteral("月亮船")};
        // B sends revision 0 while the server already stands at 1.
        m_b.state->persistDraft(theirs);
        // Compares pointers, not contents: resolving the conflict puts a new object on the shelf
        // in place of the edited one. The test's own BookPtr keeps the old object alive, so its
        // address cannot be reused and the comparison holds.
        QVERIFY(QTest::qWaitFor([&] { return m_b.state->bookById(kDraft) != theirs; }, 5000));
        QVERIFY(settled(*m_b.state));

        // The object that lost its place is marked with revision -1, so code still holding it can
        // be told apart from the listed draft, which carries the server's revision 1.
        QCOMPARE(theirs->draftSyncRevision, std::optional<int>(-1));
        const BookPtr listed = m_b.state->bookById(kDraft);
        QCOMPARE(listed->draftStep, std::optional<DraftStep>(DraftStep::ideas));
        QCOMPARE(listed->draftSyncRevision, std::optional<int>(1));
        QCOMPARE(m_b.state->draftSync().conflicts().size(), 1);
        // A conflict entry is a pair whose second part is the refused book, with the step and
        // titles B had tried to write.
        const BookPtr copy = m_b.state->draftSync().conflicts().first().second;
        QCOMPARE(copy->draftStep, std::optional<DraftStep>(DraftStep::naming));
        QCOMPARE(copy->draftTitles, QStringList{QStringLiteral("月亮船")});
        QCOMPARE(m_b.state->draftSaveFeedback(),
                 std::optional<DraftSaveFeedback>({kDraft, DraftSync::kConflictBothKept, true}));

        // The same refused content again adds no second copy.
        m_b.state->rememberDraftConflict(copy);
        QCOMPARE(m_b.state->draftSync().conflicts().size(), 1);
        // The copy survives a save and a reload of the document.
        const QJsonObject stored = m_b.state->draftSync().savedConflicts();
        QCOMPARE(stored.size(), 1);

        // The copy outlives a restart.
        QVERIFY(runTask(m_b.state->save()).ok());
        {
            AppState reloaded(ReleaseConfig::defaults(), nullptr);
            QVERIFY(runTask(reloaded.load()).ok());
            QVERIFY(reloaded.hasDraftConflict(kDraft));
            // Comparing the whole object covers its keys too. The key of the kept copy is sent as
            // the idempotency key further down, so it has to come back unchanged after a restart.
            QCOMPARE(reloaded.draftSync().savedConflicts(), stored);
        }

        // Keeping the child's own version makes it a draft of its own.
        TaskOutcome outcome;
        // This posts to the draft's copies path and yields the book the server made. The conflict
        // entry is gone afterwards, and the draft that won stays listed under its old id.
        const std::optional<BookPtr> kept = runTaskFor(m_b.state->keepDraftConflict(kDraft), &outcome);
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QVERIFY(kept && *kept);
        const BookPtr created = *kept;
        QVERIFY(created->id != kDraft);
        QCOMPARE(created->copiedFromDraftId, std::optional<QString>(kDraft));
        QCOMPARE(created->draftStep, std::optional<DraftStep>(DraftStep::naming));
        // The returned book is the very object on the shelf, so a caller may go on editing it and
        // persist it.
        QCOMPARE(m_b.state->bookById(created->id), created);
        QVERIFY(m_b.state->bookById(kDraft));
        QVERIFY(!m_b.state->hasDraftConflict(kDraft));
        QCOMPARE(m_b.state->draftSync().savedNotice(), created);
        const FakeRequest copyRequest =
            m_backend->server().requestsTo("POST", QStringLiteral("/drafts/d1/copies")).first();
        // The key belongs to the conflict entry and is not made anew for the request, so asking
        // again for the same copy would carry the same key.
        QCOMPARE(copyRequest.json().toObject().value(QLatin1String("idempotencyKey")).toString(),
                 stored.keys().first());

        // Both versions now stand on the other device's shelf as well.
        QVERIFY(runTask(m_a.state->refreshBooks()).ok());
        // The original draft and the new copy are separate books to the server, hence two on A,
        // which had no conflict itself.
        QCOMPARE(m_a.state->myBooks().size(), 2);
    }

    // Two refused versions of one draft on the same device: keeping "what I
    // just made" keeps the newer one; the older stays kept.
    void keepingTakesTheNewestRefusedVersion()
    {
        const BookPtr mine = firstDeviceMovesAhead();
        QVERIFY(mine);

        BookPtr theirs = m_b.state->bookById(kDraft);
        theirs->draftStep = DraftStep::naming;
        theirs->draftTitles = {QStringLiteral("月亮船")};
        // First refusal: B writes from revision 0 while the server is at 1. B's shelf then holds
        // the server's version at revision 1.
        m_b.state->persistDraft(theirs);
        QVERIFY(QTest::qWaitFor([&] { return m_b.state->bookById(kDraft) != theirs; }, 5000));
        QVERIFY(settled(*m_b.state));

        // A moves on again; B, now on A's first version, changes it once more.
        mine->draftTitles = {QStringLiteral("小船")};
        // Takes the server from revision 1 to 2, which makes B's freshly adopted copy stale again.
        m_a.state->persistDraft(mine);
        QVERIFY(settled(*m_a.state));
        BookPtr again = m_b.state->bookById(kDraft);
        again->draftStep = DraftStep::naming;
        again->draftTitles = {QStringLiteral("星星船")};
        m_b.state->persistDraft(again);
        QVERIFY(QTest::qWaitFor([&] { return m_b.state->bookById(kDraft) != again; }, 5000));
        QVERIFY(settled(*m_b.state));
        // The two refused versions have different titles, so the second is not taken for a repeat
        // of the first and both are stored.
        QCOMPARE(m_b.state->draftSync().conflicts().size(), 2);

        TaskOutcome outcome;
        const std::optional<BookPtr> kept = runTaskFor(m_b.state->keepDraftConflict(kDraft), &outcome);
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QVERIFY(kept && *kept);
        // Keeping uses up one entry, the later one. The count drops from 2 to 1 and the earlier
        // titles remain as the entry still to be decided.
        QCOMPARE((*kept)->draftTitles, QStringList{QStringLiteral("星星船")});
        QCOMPARE(m_b.state->draftSync().conflicts().size(), 1);
        QCOMPARE(m_b.state->draftSync().conflicts().first().second->draftTitles, QStringList{QStringLiteral("月亮船")});
    }

    // Two devices write the same checkpoint at the same revision: the second
    // is refused as stale, but the server holds exactly what it has.
    void sameCheckpointWrittenElsewhereIsNoConflict()
    {
        signIn(m_a);
        signIn(m_b);
        for (Device *device : {&m_a, &m_b}) {
            BookPtr draft = device->state->bookById(kDraft);
            draft->draftStep = DraftStep::ideas;
            draft->draftTitles = {QStringLiteral("月亮船")};
            device->state->persistDraft(draft);
            // Settling inside the loop makes the writes follow each other. A's write takes the
            // server from 0 to 1 before B sends its own, still based on 0.
            QVERIFY(settled(*device->state));
        }
        // One write from each device. After the refusal B finds the server's checkpoint equal to
        // its own and adopts revision 1 without sending a third.
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 2);

        const BookPtr theirs = m_b.state->bookById(kDraft);
        QCOMPARE(theirs->draftSyncRevision, std::optional<int>(1));
        QVERIFY(!theirs->draftSyncDirty);
        QVERIFY(!m_b.state->hasDraftConflict(kDraft));
        QVERIFY(m_b.state->draftSync().conflicts().isEmpty());
        m_b.state->showDraftSaved(theirs);
        QCOMPARE(m_b.state->draftSaveFeedback(), std::optional<DraftSaveFeedback>({kDraft, DraftSync::kSynced, false}));
    }

    // A write that times out here but lands on the server: the next write is
    // refused as stale against this device's own checkpoint, which is no
    // conflict. The draft takes the server's revision and writes what changed
    // since, whether the refusal or a refresh of the books finds it out.
    void ownWriteThatLandedUnansweredIsNoConflict_data()
    {
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("next write") << false;
        QTest::newRow("refresh") << true;
    }

    void ownWriteThatLandedUnansweredIsNoConflict()
    {
        QFETCH(bool, refreshFirst);
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        // Holds back the reply but not the effect: the server stores the write, as its revision 1
        // shows below, while the device gets no answer.
        m_books->holdResume.insert(kDraft);
        draft->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(draft);
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        // Ends the unanswered request through the client's own timeout on the fake clock. Device
        // and server now disagree: the draft is dirty at revision 0, the server's record is at 1.
        m_clock->advance(Api::kDraftResumeTimeoutMs);
        QVERIFY(settled(*m_a.state));
        m_books->holdResume.clear();
        QVERIFY(draft->draftSyncDirty);
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(0));
        QCOMPARE(m_books->record(kDraft).value("draftResume").toObject().value("revision").toInt(), 1);

        // A further change on top of the write that landed. The final state must hold both, the
        // step from the first write and the titles from this one.
        draft->draftTitles = {QStringLiteral("月亮船")};
        if (refreshFirst) {
            // This change does not reach the server; the refresh finds the landed write.
            m_backend->server().setErrorForPath(kResumePath, 503);
            m_a.state->persistDraft(draft);
            QVERIFY(settled(*m_a.state));
            m_backend->server().clearErrorForPath(kResumePath);
            // The refresh recognises revision 1 as this device's own earlier write, and it also
            // starts the write of the titles. Neither persistDraft nor the clock is used again
            // after it, so the last write can only come from here.
            QVERIFY(runTask(m_a.state->refreshBooks()).ok());
        } else {
            m_a.state->persistDraft(draft);
        }
        QVERIFY(settled(*m_a.state));

        // The same object stays listed, unlike after a conflict, where a new one takes its place.
        // Editors holding the draft can carry on with it.
        QCOMPARE(m_a.state->bookById(kDraft), draft);
        QVERIFY(!m_a.state->hasDraftConflict(kDraft));
        QVERIFY(m_a.state->draftSync().conflicts().isEmpty());
        // The landed write made revision 1 and the write of the titles made it 2. A result of 1
        // would mean that the titles never reached the server.
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(2));
        QVERIFY(!draft->draftSyncDirty);
        const QJsonObject checkpoint = m_books->record(kDraft).value("draftResume").toObject();
        QCOMPARE(checkpoint.value("revision").toInt(), 2);
        QCOMPARE(checkpoint.value("step").toString(), QStringLiteral("ideas"));
        QCOMPARE(checkpoint.value("titles").toArray(), QJsonArray{QStringLiteral("月亮船")});
    }

    // A stale write whose server copy cannot be read decides nothing: the
    // draft stays as it is and is written again 5 s later; once the server's
    // copy is read and differs, both versions are kept.
    void staleWriteWaitsForTheServerCopy()
    {
        QVERIFY(firstDeviceMovesAhead());

        BookPtr theirs = m_b.state->bookById(kDraft);
        m_books->holdDraftReads.insert(kDraft);
        theirs->draftStep = DraftStep::naming;
        m_b.state->persistDraft(theirs);
        // The held request is the read of the server's copy, which follows the refused write.
        // Waiting for it makes sure the time limit is already running when the clock is advanced.
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        m_clock->advance(DraftSync::kResumeFetchWaitMs);
        QVERIFY(settled(*m_b.state));
        // The revision stays at 0 and is not set to -1, as no version has been replaced. The dirty
        // mark and the pending retry keep the change from being forgotten.
        QCOMPARE(theirs->draftSyncRevision, std::optional<int>(0));
        QVERIFY(theirs->draftSyncDirty);
        QVERIFY(!m_b.state->hasDraftConflict(kDraft));
        QVERIFY(m_b.state->draftSync().retryPending());

        // The hold is lifted before the old request is released, so that the read made by the
        // retry is answered at once.
        m_books->holdDraftReads.clear();
        m_backend->server().releaseHeld();
        // The retry sends the same stale revision 0 and is refused again. This time the server's
        // copy can be read, and since its step is ideas and not naming, the conflict is settled by
        // keeping both.
        m_clock->advance(DraftSync::kRetryDelayMs);
        QVERIFY(QTest::qWaitFor([&] { return m_b.state->bookById(kDraft) != theirs; }, 5000));
        QVERIFY(settled(*m_b.state));
        QCOMPARE(theirs->draftSyncRevision, std::optional<int>(-1));
        QCOMPARE(m_b.state->bookById(kDraft)->draftStep, std::optional<DraftStep>(DraftStep::ideas));
        QCOMPARE(m_b.state->draftSync().conflicts().size(), 1);
        QCOMPARE(m_b.state->draftSync().conflicts().first().second->draftStep,
                 std::optional<DraftStep>(DraftStep::naming));
        QCOMPARE(m_b.state->draftSaveFeedback(),
                 std::optional<DraftSaveFeedback>({kDraft, DraftSync::kConflictBothKept, true}));
    }

    void serverErrorIsRetriedOnceAfterFiveSeconds()
    {
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        m_backend->server().setErrorForPath(kResumePath, 500);
        draft->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(draft);
        QVERIFY(settled(*m_a.state));
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 1);
        QVERIFY(draft->draftSyncDirty);
        QVERIFY(m_a.state->draftSync().retryPending());
        // After a restart the notice points at the draft still waiting.
        QVERIFY(runTask(m_a.state->save()).ok());
        {
            AppState reloaded(ReleaseConfig::defaults(), nullptr);
            QVERIFY(runTask(reloaded.load()).ok());
            QCOMPARE(reloaded.draftSaveFeedback(),
                     std::optional<DraftSaveFeedback>({kDraft, DraftSync::kSavedOffline, false}));
        }

        m_backend->server().clearErrorForPath(kResumePath);
        // Stops one millisecond short of the delay: 4999 and then 1 make the 5000. Processing
        // events gives a request sent too early the chance to show up in the count that follows.
        m_clock->advance(4999);
        QCoreApplication::processEvents();
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 1);
        m_clock->advance(1);
        // Waits for one request more than have been recorded so far, which is the retry set off by
        // the last millisecond.
        QVERIFY(m_backend->server().waitForRequests(int(m_backend->server().requests().size()) + 1));
        QVERIFY(QTest::qWaitFor([&] { return !draft->draftSyncDirty; }, 5000));
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 2);
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(1));
        QVERIFY(!m_a.state->draftSync().retryPending());
    }

    // The server refuses the token while a draft waits for its write: the
    // sign-out keeps the draft out of sight but stored, another family's
    // sign-in does not see it, and the same family's next sign-in finds it
    // back and synchronised.
    void unsyncedDraftSurvivesAnAutomaticSignOut()
    {
        // A token close to its end is checked on every resume.
        m_backend->loginToken = FakeFamilyBackend::makeToken(m_clock->now().toSecsSinceEpoch() + 86400);
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        QVERIFY(draft);
        m_backend->server().setErrorForPath(kResumePath, 503);
        draft->draftStep = DraftStep::ideas;
        draft->draftTitles = {QStringLiteral("月亮船")};
        m_a.state->persistDraft(draft);
        QVERIFY(settled(*m_a.state));
        QVERIFY(draft->draftSyncDirty);
        // A kept conflict copy goes aside too.
        m_a.state->rememberDraftConflict(draft);
        QVERIFY(m_a.state->hasDraftConflict(kDraft));

        m_backend->revokeAllTokens();
        QVERIFY(runTask(m_a.state->checkLoginOnResume()).ok());
        QVERIFY(!m_a.state->signedIn());
        QVERIFY(m_a.state->books().isEmpty());
        // Drafts and conflict copies set aside at sign-out are held under separate keys. Both have
        // left the visible state, so the shelf is empty and no notice refers to them.
        QCOMPARE(m_a.state->keptDrafts().value("books").toArray().size(), 1);
        QCOMPARE(m_a.state->keptDrafts().value("conflicts").toObject().size(), 1);
        QVERIFY(!m_a.state->hasDraftConflict(kDraft));
        QVERIFY(m_a.state->draftSaveFeedback() == std::nullopt);
        QVERIFY(runTask(m_a.state->save()).ok());
        {
            // Stored: a restart still has it, still out of sight.
            AppState reloaded(ReleaseConfig::defaults(), nullptr);
            QVERIFY(runTask(reloaded.load()).ok());
            QVERIFY(reloaded.books().isEmpty());
            // Loading brings back the drafts set aside without listing them; that happens at a
            // sign-in.
            QCOMPARE(reloaded.keptDrafts(), m_a.state->keptDrafts());
        }

        // Another family on this device: nothing of it shows.
        m_backend->server().clearErrorForPath(kResumePath);
        // Another family is imitated by exchanging the backend's children. Phone and code stay the
        // same, so the match cannot rest on these login details alone.
        const QJsonArray family = m_backend->children;
        m_backend->children = {};
        m_backend->addChild(QStringLiteral("c9"), QStringLiteral("别家"));
        TaskOutcome outcome = runTask(m_a.state->loginWithCode(m_backend->phone, m_backend->smsCode));
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QVERIFY(!m_a.state->bookById(kDraft));
        QCOMPARE(m_a.state->keptDrafts().value("books").toArray().size(), 1);
        // Signing the other family out must not overwrite or drop what was set aside for the first
        // one.
        QVERIFY(runTask(m_a.state->signedOut()).ok());
        QCOMPARE(m_a.state->keptDrafts().value("books").toArray().size(), 1);

        // The same family again: the draft is back and reaches the server.
        m_backend->children = family;
        // The failed write from before the sign-out is already in the count, so the check below
        // looks for exactly one more.
        const int writesBefore = putsTo(m_backend->server(), kResumePath);
        outcome = runTask(m_a.state->loginWithCode(m_backend->phone, m_backend->smsCode));
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        // The sign-in moves the drafts back to the shelf instead of copying them; a second stored
        // set could otherwise return later as an outdated version.
        QVERIFY(m_a.state->keptDrafts().isEmpty());
        QVERIFY(m_a.state->hasDraftConflict(kDraft));
        BookPtr back = m_a.state->bookById(kDraft);
        QVERIFY(back);
        QCOMPARE(back->draftTitles, QStringList{QStringLiteral("月亮船")});
        QVERIFY(settled(*m_a.state));
        QVERIFY(!back->draftSyncDirty);
        // The earlier write failed with 503 and left the server at revision 0, so the one write
        // after this sign-in makes it 1.
        QCOMPARE(back->draftSyncRevision, std::optional<int>(1));
        QCOMPARE(putsTo(m_backend->server(), kResumePath), writesBefore + 1);
        const QJsonObject checkpoint = m_books->record(kDraft).value("draftResume").toObject();
        QCOMPARE(checkpoint.value("titles").toArray(), QJsonArray{QStringLiteral("月亮船")});
        QCOMPARE(checkpoint.value("revision").toInt(), 1);
    }

    void refusedIdIsNeitherOfflineNorRetried()
    {
        // A server record whose id would change the request path: the client
        // refuses it before sending, which is no reason to retry every 5 s.
        m_books->addDraft(kChild, QStringLiteral(".."), 1, 0);
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(QStringLiteral(".."));
        QVERIFY(draft);
        // Sign-in has made its requests by now. Comparing the total with this number at the end
        // shows that the refused id caused no request of any kind.
        const qsizetype before = m_backend->server().requests().size();
        draft->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(draft);
        QVERIFY(settled(*m_a.state, QStringLiteral("..")));
        QVERIFY(draft->draftSyncDirty);
        QVERIFY(!m_a.state->draftSync().retryPending());
        QVERIFY(m_a.state->online());
        // Three full retry delays pass, so a retry that had been planned in spite of the refusal
        // would have come due and been counted.
        m_clock->advance(DraftSync::kRetryDelayMs * 3);
        QCoreApplication::processEvents();
        QCOMPARE(m_backend->server().requests().size(), before);
    }

    void failedWriteReleasesItsBookkeeping()
    {
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        // A reply without a revision ends the write with an error.
        m_backend->server().once("PUT", kResumePath, FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        draft->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(draft);
        m_a.state->showDraftSaved(draft);
        QVERIFY(settled(*m_a.state));
        QVERIFY(draft->draftSyncDirty);
        QCOMPARE(m_a.state->draftSaveFeedback()->message, DraftSync::kSavedOffline);

        // The next change writes again and the notice then expires.
        draft->draftStep = DraftStep::revealed;
        m_a.state->persistDraft(draft);
        // If the failed write had left its in-flight mark behind, the new change would be queued
        // behind a write that no longer exists. The two PUTs counted below show that it really
        // went out.
        QVERIFY(m_a.state->isSyncingDraft(kDraft));
        QVERIFY(settled(*m_a.state));
        QVERIFY(!draft->draftSyncDirty);
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 2);
        // The notice starts to expire once its draft is synchronised. While the draft is dirty no
        // such timer runs.
        QVERIFY(m_a.state->draftSync().noticeTimerPending());
    }

    void quickPersistsWriteOneAfterTheOther()
    {
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        m_books->holdResume.insert(kDraft);
        draft->draftStep = DraftStep::ideas;
        m_a.state->persistDraft(draft);
        m_a.state->showDraftSaved(draft);
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        draft->draftStep = DraftStep::naming;
        // The second change comes while the first write is still unanswered. It has to wait,
        // because sending it now would repeat revision 0 and be refused as stale against the
        // device's own write.
        m_a.state->persistDraft(draft);
        // A negative check: for 200 ms of real time no further request may arrive.
        QVERIFY(!m_backend->server().waitForRequests(int(m_backend->server().requests().size()) + 1, 200));
        QCOMPARE(putsTo(m_backend->server(), kResumePath), 1);
        QVERIFY(m_a.state->isSyncingDraft(kDraft));
        // A dirty draft's notice stays while its write runs.
        QCOMPARE(m_a.state->draftSaveFeedback()->message, DraftSync::kSavedOffline);
        QVERIFY(!m_a.state->draftSync().noticeTimerPending());

        // The hold is lifted before the release, or the second write would be held in its turn and
        // the draft would not settle.
        m_books->holdResume.clear();
        m_backend->server().releaseHeld();
        QVERIFY(settled(*m_a.state));
        const QList<FakeRequest> puts = m_backend->server().requestsTo("PUT", kResumePath);
        QCOMPARE(puts.size(), 2);
        QCOMPARE(puts.at(0).json().toObject().value(QLatin1String("revision")).toInt(), 0);
        QCOMPARE(puts.at(0).json().toObject().value(QLatin1String("step")).toString(), QStringLiteral("ideas"));
        // The second write is built when the first has been answered, so it carries the revision
        // from that reply and the step as it is then. The chain runs 0, 1, 2.
        QCOMPARE(puts.at(1).json().toObject().value(QLatin1String("revision")).toInt(), 1);
        QCOMPARE(puts.at(1).json().toObject().value(QLatin1String("step")).toString(), QStringLiteral("naming"));
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(2));
        QVERIFY(!draft->draftSyncDirty);

        // Then the notice says so and goes 8 s later.
        QCOMPARE(m_a.state->draftSaveFeedback(), std::optional<DraftSaveFeedback>({kDraft, DraftSync::kSynced, false}));
        // The expiry is checked on both sides: after 7999 ms the notice still stands, one
        // millisecond later it is gone.
        m_clock->advance(7999);
        QVERIFY(m_a.state->draftSync().savedNotice());
        m_clock->advance(1);
        QVERIFY(!m_a.state->draftSync().savedNotice());
        QCOMPARE(m_a.state->draftSaveFeedback(), std::nullopt);
    }

    void resumeFetchWaitsAtMostTwoSeconds()
    {
        signIn(m_a);
        const BookPtr draft = m_a.state->bookById(kDraft);
        // One read that is accepted but not answered, so only the time limit can end the fetch.
        m_backend->server().once("GET", QStringLiteral("/drafts/d1"), FakeReply::json(QJsonObject()).never());
        BookTask fetch(m_a.state->draftForResume(draft));
        QVERIFY(m_backend->server().waitForRequests(int(m_backend->server().requests().size())));
        // The limit is checked on both sides: nothing after 1999 ms, a result at 2000. A server
        // that does not answer must not keep the child from the draft, so the local object itself
        // is returned.
        m_clock->advance(1999);
        QCoreApplication::processEvents();
        QVERIFY(!fetch.result->has_value());
        m_clock->advance(1);
        QVERIFY(fetch.wait());
        QCOMPARE(**fetch.result, draft);

        // Gone on the server: gone here.
        m_books->remove(kDraft);
        BookTask gone(m_a.state->draftForResume(draft));
        QVERIFY(gone.wait());
        QCOMPARE(**gone.result, BookPtr());
        // The null book alone would not prove the removal, as run() turns an error into null too.
        // The shelf shows that the draft was really taken away.
        QVERIFY(!m_a.state->bookById(kDraft));
    }

    void unlistedDirtyDraftBecomesConflictCopy()
    {
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        // The failed write leaves a step that exists on this device alone, so dropping the draft
        // with the next refresh would lose it.
        m_backend->server().setErrorForPath(kResumePath, 503);
        draft->draftStep = DraftStep::naming;
        m_a.state->persistDraft(draft);
        QVERIFY(settled(*m_a.state));
        QVERIFY(draft->draftSyncDirty);

        m_books->remove(kDraft);
        QVERIFY(runTask(m_a.state->refreshBooks()).ok());
        QVERIFY(!m_a.state->bookById(kDraft));
        // The draft leaves the shelf because the server no longer lists it, but its unsent step
        // lives on as a conflict copy.
        QVERIFY(m_a.state->hasDraftConflict(kDraft));
        QCOMPARE(m_a.state->draftSync().conflicts().first().second->draftStep,
                 std::optional<DraftStep>(DraftStep::naming));
    }

    void refreshStaysWithTheChildItStartedFor()
    {
        m_backend->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        m_books->addDraft(QStringLiteral("c2"), QStringLiteral("d2"), 1, 0);
        signIn(m_a);
        AppState &state = *m_a.state;
        state.switchChild(QStringLiteral("c2"));
        // Switching to a child starts a refresh of that child's books, and d2 appears when it is
        // done. The first child's draft stays loaded beside it.
        QVERIFY(QTest::qWaitFor([&] { return state.bookById(QStringLiteral("d2")) != nullptr; }, 5000));
        QVERIFY(state.bookById(kDraft));

        // The hold is set on the route pattern, so it catches the book lists of both children.
        m_backend->holdPaths.insert(QStringLiteral("/children/{id}/books"));
        state.switchChild(kChild);  // refresh of c1, held
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        state.switchChild(QStringLiteral("c2"));  // refresh of c2, held
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 2; }, 5000));
        m_backend->holdPaths.clear();
        // The spy must exist before the reply is released, or the signal could pass before anyone
        // listens.
        QSignalSpy notified(&state, &AppState::notified);
        m_backend->server().releaseHeld(1);  // c1's answer arrives while c2 is active
        QVERIFY(notified.wait(5000));        // c1's refresh has ended
        QVERIFY(state.bookById(QStringLiteral("d2")));
        // Were c1's answer filed under the child active when it arrives, c2 would lose d2 or gain
        // d1. One book for each child shows that neither happened.
        QCOMPARE(state.booksOf(QStringLiteral("c2")).size(), 1);
        QCOMPARE(state.booksOf(kChild).size(), 1);
        m_backend->server().releaseHeld();
        // The first request for c2's collectibles belongs to the earlier switch, the second to the
        // refresh just released. Waiting for it lets that refresh get past its book list before
        // the test ends.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_backend->server().requestsTo("GET", QStringLiteral("/children/c2/collectibles")).size() == 2;
            },
            5000));
    }

    void failedFavouriteRestoresThePreviousValue()
    {
        QJsonObject finished = m_books->addFinished(kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        finished.insert(QStringLiteral("favorite"), true);
        // Stored before signing in, so the device loads the book as a favourite already.
        m_books->put(finished);
        signIn(m_a);
        const BookPtr book = m_a.state->bookById(QStringLiteral("b1"));
        QVERIFY(book->fav);
        m_backend->server().setErrorForPath(QStringLiteral("/books/b1/favorite"), 500);
        // Asking for the value it already has must not turn it off.
        QVERIFY(runTask(m_a.state->setFavorite(book, true)).ok());
        QVERIFY(book->fav);
        // The refused change does not surface as an error of the task; what shows it is the flag
        // returning to true. A caller therefore has to look at the book, not at the outcome.
        QVERIFY(runTask(m_a.state->setFavorite(book, false)).ok());
        QVERIFY(book->fav);
        m_backend->server().clearErrorForPath(QStringLiteral("/books/b1/favorite"));
        QVERIFY(runTask(m_a.state->setFavorite(book, false)).ok());
        QVERIFY(!book->fav);
        QCOMPARE(m_books->record(QStringLiteral("b1")).value(QLatin1String("favorite")), QJsonValue(false));
    }

    void finishingOnTheServerShowsOnlyKnownStickers()
    {
        signIn(m_a);
        // Of these two the app's sticker table has moon but not rocket. The server may award ids
        // the app does not know, and those must not reach the result or the earned set.
        m_books->awardOnComplete = {QStringLiteral("rocket"), QStringLiteral("moon")};
        TaskOutcome outcome;
        const auto rows = runTaskFor(m_a.state->finishBook(m_a.state->bookById(kDraft), QStringLiteral("月亮船")),
                                     &outcome);
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().id, QStringLiteral("moon"));
        QVERIFY(m_a.state->earnedFor(kChild).contains(QStringLiteral("moon")));
        // The count of earned stickers never goes past the table.
        QCOMPARE(m_a.state->earnedFor(kChild), QSet<QString>{QStringLiteral("moon")});
        // The finished book keeps the draft's id, so lookups by that id go on working.
        const BookPtr finished = m_a.state->bookById(kDraft);
        QCOMPARE(finished->life, BookLifecycle::finished);
        QCOMPARE(finished->title, QStringLiteral("月亮船"));
        const FakeRequest complete =
            m_backend->server().requestsTo("POST", QStringLiteral("/drafts/d1/complete")).first();
        // The key is formed from the draft id alone, so a repeated attempt to finish the same
        // draft sends the same one.
        QCOMPARE(complete.json().toObject().value(QLatin1String("idempotencyKey")).toString(),
                 QStringLiteral("complete-d1"));
    }

    void idsInPathsAreOneSegment()
    {
        signIn(m_a);
        const TaskOutcome outcome = runTask(
            m_a.state->renameBook(QStringLiteral("../children/x"), QStringLiteral("新名字")));
        QVERIFY(outcome.error);
        const FakeRequest request = m_backend->server().lastRequest();
        // The raw path is compared because a decoded one would hide the difference. With its
        // slashes written as %2F the id remains one segment under books. An id that is only two
        // dots has nothing to encode and is refused before sending, as
        // refusedIdIsNeitherOfflineNorRetried shows.
        QCOMPARE(request.rawPath, QByteArray("/books/..%2Fchildren%2Fx/title"));
        QCOMPARE(request.method, QByteArray("PATCH"));
    }

    // ---- the merge rules

    void mergeRemoteDraft_data()
    {
        // The setup name selects a branch in the test below. keepsLocal says whether the merge
        // returns the local object itself, and copies is the number of conflict copies left
        // behind.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("keepsLocal");
        QTest::addColumn<int>("copies");

        QTest::newRow("equal revisions, local dirty: local") << "equal-dirty" << true << 0;
        QTest::newRow("equal revisions, local clean: server") << "equal-clean" << false << 0;
        QTest::newRow("server one page ahead holding the pending sentence while drawing")
            << "drawn-elsewhere" << false << 0;
        QTest::newRow("server one page ahead with another sentence") << "page-ahead-other" << false << 1;
        QTest::newRow("server finished, local changes") << "finished-dirty" << false << 1;
        QTest::newRow("server has fewer pages: local") << "server-behind" << true << 0;
        QTest::newRow("local has a newer picture: local") << "local-art" << true << 0;
        QTest::newRow("server newer with local changes") << "server-newer-dirty" << false << 1;
        QTest::newRow("no local revision: server") << "local-unsynced" << false << 0;
    }

    void mergeRemoteDraft()
    {
        QFETCH(QString, setup);
        QFETCH(bool, keepsLocal);
        QFETCH(int, copies);

        auto state = bareState();
        state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐻"));
        const QString child = state->activeChild()->id;
        // Two pages at revision 3. The local book is built from the same record, so each branch
        // has to change only what makes its case.
        QJsonObject remote = FakeBookServer::draftRecord(child, kDraft, 2, 3);
        BookPtr local = bookFromApi(remote);  // in step with the server
        const auto dirtyLocal = [&] {
            local->draftStep = DraftStep::naming;
            local->draftSyncDirty = true;
        };

        if (setup == QLatin1String("equal-dirty")) {
            dirtyLocal();
        } else if (setup == QLatin1String("equal-clean")) {
            // nothing: same revision, same content
        } else if (setup == QLatin1String("drawn-elsewhere") || setup == QLatin1String("page-ahead-other")) {
            // The device is still drawing a third page for its pending sentence, while the server
            // already has three pages at revision 4. With the same sentence on that page the local
            // work is contained in the server's version and no copy is needed. With another
            // sentence it would be lost, so a copy is kept.
            local->draftStep = DraftStep::drawing;
            local->pending = QStringLiteral("小兔找到了一只船。");
            local->draftSyncDirty = true;
            QJsonArray pages = remote.value(QLatin1String("pages")).toArray();
            QJsonObject page = FakeBookServer::pageRecord(QStringLiteral("d1-p3"), 3,
                                                          QStringLiteral("小兔找到了一只船。"));
            if (setup == QLatin1String("page-ahead-other"))
                page.insert(QStringLiteral("childText"), QStringLiteral("小熊在睡觉。"));
            pages.append(page);
            remote.insert(QStringLiteral("pages"), pages);
            remote.insert(QStringLiteral("draftResume"),
                          QJsonObject{{QStringLiteral("revision"), 4}, {QStringLiteral("pageCount"), 3}});
        } else if (setup == QLatin1String("finished-dirty")) {
            dirtyLocal();
            remote.insert(QStringLiteral("lifecycle"), QStringLiteral("finished"));
            remote.remove(QStringLiteral("draftResume"));
        } else if (setup == QLatin1String("server-behind")) {
            // Both sides stand at revision 3, but the local draft has three pages against two on
            // the server. Taking the server's version would drop a page.
            dirtyLocal();
            StoryPage third;
            third.id = QStringLiteral("d1-p3");
            third.index = 3;
            local->pages.append(third);
        } else if (setup == QLatin1String("local-art")) {
            // The server's revision is higher, 5 against 3, and still the local draft wins,
            // because its first page has a picture revision that the server's record lacks. Page
            // content thus counts before the revision.
            local->pages[0].rev = 2;
            remote.insert(QStringLiteral("draftResume"),
                          QJsonObject{{QStringLiteral("revision"), 5}, {QStringLiteral("pageCount"), 2}});
        } else if (setup == QLatin1String("server-newer-dirty")) {
            // Same pages, server at 5 against 3, unsent local changes: the server's version is
            // listed and the local one becomes a copy.
            dirtyLocal();
            remote.insert(QStringLiteral("draftResume"),
                          QJsonObject{{QStringLiteral("revision"), 5}, {QStringLiteral("pageCount"), 2}});
        } else if (setup == QLatin1String("local-unsynced")) {
            local->draftSyncRevision.reset();
        }

        const BookPtr merged = state->draftSync().mergeRemoteDraft(remote, local);
        // Compares object identity, so a merge that built a new book with the same contents would
        // count as the server's version.
        QCOMPARE(merged == local, keepsLocal);
        QCOMPARE(state->draftSync().conflicts().size(), copies);
        if (setup == QLatin1String("drawn-elsewhere"))
            QCOMPARE(merged->pages.size(), 3);
        if (setup == QLatin1String("finished-dirty")) {
            QCOMPARE(merged->life, BookLifecycle::finished);
            // The copy has to hold the local step as it was before the merge, not that of the
            // finished book.
            QCOMPARE(state->draftSync().conflicts().first().second->draftStep,
                     std::optional<DraftStep>(DraftStep::naming));
        }
    }

    void mergeWithoutServerRevisionKeepsTheLocalResumeState()
    {
        auto state = bareState();
        state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐻"));
        const QString child = state->activeChild()->id;
        // A draft the server knows only by its pages; local progress is kept.
        QJsonObject remote = FakeBookServer::draftRecord(child, kDraft, 2, std::nullopt);
        BookPtr local = bookFromApi(remote);
        local->draftStep = DraftStep::drawing;
        local->pending = QStringLiteral("小兔找到了一只船。");
        // With no server revision to compare, the resume fields come from the local book even
        // though they were not marked dirty. Pages alone say nothing about a pending sentence, and
        // clearing it would lose the child's answer.
        BookPtr merged = state->draftSync().mergeRemoteDraft(remote, local);
        QCOMPARE(merged->pending, local->pending);
        QCOMPARE(merged->draftStep, std::optional<DraftStep>(DraftStep::drawing));
        QVERIFY(!merged->draftSyncDirty);

        // The pending answer was refused on the server: the draft goes safe.
        QJsonArray pages = remote.value(QLatin1String("pages")).toArray();
        pages.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("d1-p3")},
                                 {QStringLiteral("index"), 3},
                                 {QStringLiteral("childText"), QStringLiteral("小兔找到了一只船。")},
                                 {QStringLiteral("moderationStatus"), QStringLiteral("rejected")}});
        remote.insert(QStringLiteral("pages"), pages);
        // The new third page carries the pending sentence and is marked rejected. That settles the
        // sentence: it is no longer pending, and the local drawing step gives way to safe.
        merged = state->draftSync().mergeRemoteDraft(remote, local);
        QCOMPARE(merged->draftStep, std::optional<DraftStep>(DraftStep::safe));
        QCOMPARE(merged->pending, std::nullopt);
    }

    void persistRefusesAnOlderObject()
    {
        auto state = bareState();
        state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐻"));
        const QString child = state->activeChild()->id;
        const QJsonObject record = FakeBookServer::draftRecord(child, kDraft, 2, 3);
        BookPtr listed = bookFromApi(record);
        state->books().append(listed);
        // Both objects are at revision 3, but this one has one page where the listed one has two.
        // The page count is what makes it the older.
        BookPtr older = bookFromApi(FakeBookServer::draftRecord(child, kDraft, 1, 3));
        older->draftStep = DraftStep::naming;
        older->draftSyncDirty = true;
        // The refusal happens inside the call. There is no backend here and nothing to wait for,
        // so the results can be checked directly.
        state->persistDraft(older);
        QCOMPARE(state->bookById(kDraft), listed);
        // Marked like a draft that lost against the server, and no longer dirty, so nothing will
        // try to write it again. Its changes are kept in the conflict copy.
        QCOMPARE(older->draftSyncRevision, std::optional<int>(-1));
        QVERIFY(!older->draftSyncDirty);
        QCOMPARE(state->draftSync().conflicts().size(), 1);
        QCOMPARE(state->draftSaveFeedbackFor(kDraft),
                 std::optional<DraftSaveFeedback>({kDraft, DraftSync::kConflictBothKept, true}));
    }

    void coverIdComesFromMediaAddresses_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("coverId");
        QTest::newRow("media address") << "https://cdn.example/media/cov-7"
                                       << "cov-7";
        QTest::newRow("bare picture name") << "night-wash"
                                           << "";
        QTest::newRow("other folder") << "https://cdn.example/pics/cov-7"
                                      << "";
    }

    void coverIdComesFromMediaAddresses()
    {
        QFETCH(QString, cover);
        QFETCH(QString, coverId);
        signIn(m_a);
        BookPtr draft = m_a.state->bookById(kDraft);
        // A cover may be a full address or the bare name of a picture. The id is the last part of
        // the address, and it is taken only from the media folder, as the same ending under
        // another folder shows.
        draft->cover = cover;
        draft->draftStep = DraftStep::naming;
        draft->draftSyncDirty = true;
        m_a.state->rememberDraftConflict(draft);
        QVERIFY(m_a.state->hasDraftConflict(kDraft));
        QVERIFY(runTaskFor(m_a.state->keepDraftConflict(kDraft)).has_value());
        const QJsonObject body =
            m_backend->server().requestsTo("POST", QStringLiteral("/drafts/d1/copies")).first().json().toObject();
        QCOMPARE(body.value(QLatin1String("coverId")).toString(), coverId);
        // A missing key also reads as an empty string, so the comparison above cannot tell it from
        // an empty id. This check does.
        QCOMPARE(body.contains(QLatin1String("coverId")), !coverId.isEmpty());
    }
};

PELLORIA_TEST(TestDraftSync)

}  // namespace tst_draft_sync

#include "tst_draft_sync.moc"
