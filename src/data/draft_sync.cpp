/*
 * Keeps the resume checkpoint of drafts in step with the server. persistDraft takes in local
 * edits: it compares the checkpoint text with the one last recorded, marks the draft dirty and
 * starts syncDraftResume. That allows one running write per book id, shared through a latch in
 * m_inFlight, while writeDraftResume sends rounds until the draft is clean, in conflict or
 * failing. A conflict sets the revision to -1 and clears the dirty flag; a passing failure leaves
 * the draft dirty and arms a timer for retryDraftSync.
 */
#include "data/draft_sync.h"
#include "base/log.h"
#include "data/draft_sync_p.h"

#include "base/detached_task.h"
#include "base/json_reader.h"
#include "base/signal_or_gone.h"
#include "data/api.h"
#include "data/app_state.h"
#include "data/models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>

#include <cmath>
#include <limits>

const QString DraftSync::kConflictBothKept = QStringLiteral("两边的故事都留着。你想接着编哪一份？");
const QString DraftSync::kConflictNewer = QStringLiteral("另一台设备接着编了这本书。点「打开最新进度」吧。");
const QString DraftSync::kSavedOffline = QStringLiteral("已经保存在这台设备，连上网后会自动同步。");
const QString DraftSync::kSavedLocal = QStringLiteral("草稿已保存在这台设备。");
const QString DraftSync::kSynced = QStringLiteral("草稿同步好啦，可以换一台设备接着编！");

using namespace DraftSyncShared;

namespace {

std::optional<int> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast, because converting a double outside int's range is
    // undefined. 3.0 gives 3, while 3.5 and 3000000000 give nothing.
    if (std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(d);
}

}  // namespace

QDebug operator<<(QDebug debug, const DraftSaveFeedback &feedback)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "DraftSaveFeedback(" << feedback.bookId << ", " << feedback.message << ", "
                    << (feedback.isConflict ? "conflict" : "saved") << ')';
    return debug;
}

void DraftSyncLatch::release()
{
    if (done)
        return;
    // Set before the signal, so code run by it already sees the latch as done, and a later caller
    // can test done instead of waiting for a signal that has passed.
    done = true;
    emit released();
}

DraftSync::DraftSync(AppState *state)
    : QObject(state)
    , m_state(state)
{}

DraftSync::~DraftSync()
{
    cancelTimers();
}

QString DraftSync::checkpointText(const Book &book)
{
    return book.draftResumeText();
}

std::optional<QString> DraftSync::activeChildId() const
{
    if (const Child *child = m_state->activeChild())
        return child->id;
    return std::nullopt;
}

QList<BookPtr> DraftSync::activeChildBooks() const
{
    const std::optional<QString> id = activeChildId();
    return id ? m_state->booksOf(*id) : QList<BookPtr>{};
}

BookPtr DraftSync::listed(const QString &bookId) const
{
    return m_state->bookById(bookId);
}

void DraftSync::saveLater()
{
    detachedTask(m_state->save(), "saving the state");
}

// ---- recording local changes

void DraftSync::persistDraft(BookPtr draft)
{
    if (!draft)
        return;
    // A reference to the state's own list, so the assignment below swaps the listed object itself.
    // A draft whose id is not listed is not added, but is still synced and stamped.
    QList<BookPtr> &books = m_state->books();
    for (qsizetype i = 0; i < books.size(); ++i) {
        const BookPtr listedBook = books.at(i);
        if (listedBook->id != draft->id)
            continue;
        if (listedBook != draft) {
            // The passed object may replace the listed one only if it is behind in nothing: 4
            // pages against 5, or revision 3 against 5, is refused. A missing revision counts as
            // -1.
            const bool replace = isDraft(*listedBook) && draft->pages.size() >= listedBook->pages.size()
                                 && !hasNewDraftArtwork(*draft, *listedBook)
                                 && draft->draftSyncRevision.value_or(-1) >= listedBook->draftSyncRevision.value_or(-1);
            if (!replace) {
                // An older object of a draft that moved on (here or on another
                // device): its changes are kept aside, never written over the newer one.
                if (draft->draftSyncRevision)
                    rememberDraftConflict(draft);
                // Marked only after the conflict is remembered, since the test above needs the old
                // revision. The early return leaves the listed book and its updated time
                // untouched.
                draft->draftSyncRevision = -1;
                draft->draftSyncDirty = false;
                return;
            }
            books[i] = draft;
        }
        break;
    }

    if (m_state->api() && isDraft(*draft) && writable(*draft)) {
        const QString checkpoint = checkpointText(*draft);
        if (draft->resumeCheckpoint != checkpoint) {
            draft->resumeCheckpoint = checkpoint;
            draft->draftSyncDirty = true;
        }
        // Outside the comparison on purpose: a draft still dirty from a failed write is sent again
        // even when its checkpoint has not changed.
        if (draft->draftSyncDirty)
            detachedTask(syncDraftResume(draft), "draft resume write");
    }
    draft->updated = Clock::instance().now();
    m_state->changed();
}

// ---- resume writes

QCoro::Task<> DraftSync::syncDraftResume(BookPtr draft)
{
    if (!draft || !m_state->api() || !draft->draftSyncDirty || !writable(*draft))
        co_return;
    std::shared_ptr<DraftSyncLatch> operation = m_inFlight.value(draft->id);
    if (!operation) {
        operation = std::make_shared<DraftSyncLatch>();
        // Entered before runWrite starts, so that a second call for this id joins the running
        // write, and so that runWrite can remove the entry even if it ends without waiting.
        m_inFlight.insert(draft->id, operation);
        runWrite(draft, operation);  // runs up to its first wait now; releases itself
    }
    // The write may have ended already, in which case released would not come again. After the
    // wait only the local latch is used, as this object may be gone.
    if (!operation->done)
        co_await signalOrGone(operation.get(), &DraftSyncLatch::released);
    // Each caller that joined the write gets its error.
    if (operation->error)
        std::rethrow_exception(operation->error);
}

QCoro::Task<> DraftSync::runWrite(BookPtr draft, std::shared_ptr<DraftSyncLatch> operation)
{
    // Turns null if the DraftSync is destroyed during the wait; members are touched only after
    // checking it.
    QPointer<DraftSync> self(this);
    const QString id = draft->id;
    try {
        co_await writeDraftResume(draft);
    } catch (...) {
        operation->error = std::current_exception();
    }
    // Released on every path: a failed write must never block the next one
    // nor keep its save notice up for good.
    if (self) {
        // Removes the entry only if it is still this write's, never that of a newer one.
        if (m_inFlight.value(id) == operation)
            m_inFlight.remove(id);
        try {
            expireNotice();
            m_state->notifyListeners();
        } catch (const std::exception &e) {
            qCWarning(lcData).noquote() << "after a draft resume write:" << e.what();
        }
    }
    // Comes after the entry is removed, so a waiter that syncs again starts a new write instead of
    // joining this finished one.
    operation->release();
}

QCoro::Task<> DraftSync::writeDraftResume(BookPtr draft)
{
    QPointer<DraftSync> self(this);
    QPointer<Api> api = m_state->api();
    const QString id = draft->id;
    std::optional<ApiError> apiFailure;
    // The server's copy, read when a write was refused as stale.
    std::shared_ptr<ServerDraftFetch> serverCopy;
    // Failures are recorded and dealt with after the try block, because co_await is not allowed
    // inside a catch handler.
    std::exception_ptr failure;
    try {
        // Each round takes a fresh snapshot, so edits made while a write was out go with the next
        // one.
        while (api && isDraft(*draft) && draft->draftSyncDirty && writable(*draft)) {
            const QJsonObject checkpoint = draft->draftResume();
            const QString sent = compactText(checkpoint);
            // Relies on writable admitting only drafts that have a revision.
            const int revision = *draft->draftSyncRevision;
            const QJsonArray pageVersions = draft->draftPageVersions();
            QJsonObject body = checkpoint;
            body.insert(QStringLiteral("revision"), revision);
            body.insert(QStringLiteral("pageVersions"), pageVersions);

            // Counted as unanswered until the answer comes: a write that
            // times out here may still land on the server.
            {
                // The braces end this reference before the wait, during which m_unanswered may
                // change. Several texts can gather under one revision; a different revision starts
                // an empty set.
                UnansweredWrites &unanswered = m_unanswered[id];
                if (unanswered.revision != revision)
                    unanswered = UnansweredWrites{revision, {}};
                unanswered.sent.insert(sentWriteKey(sent, pageVersions));
            }

            QJsonValue reply;
            std::optional<ApiError> refused;
            try {
                reply = co_await api->putDraftResume(id, body);
            } catch (const ApiError &e) {
                // Only a refusal as stale is settled inside the loop; other statuses go to the
                // outer handler.
                if (e.status() != 409)
                    throw;
                refused = e;
            }
            if (!self)
                co_return;
            if (refused) {
                apiFailure = refused;
                // Another call marked the draft as a conflict during the wait. The 409 stays in
                // apiFailure, so the conflict branch below still runs.
                if (draft->draftSyncRevision == -1)
                    break;
                // Stale: a conflict only when the server's copy holds
                // something this device lacks.
                serverCopy = co_await fetchServerDraft(id);
                if (!self)
                    co_return;
                if (draft->draftSyncRevision == -1)
                    break;
                if (serverCopy->reply && takesServerRevision(*draft, *serverCopy->reply)) {
                    // Both are cleared before the next round, or the code after the loop would
                    // take this settled refusal for a conflict.
                    apiFailure.reset();
                    serverCopy.reset();
                    continue;
                }
                break;
            }
            // Marked as a conflict while the write was out: the draft is no longer ours to move.
            if (draft->draftSyncRevision == -1)
                break;
            const QJsonObject answer = reply.toObject();
            const std::optional<int> next = integerOf(answer.value(QLatin1String("revision")));
            // This ends up in failure, not apiFailure: no retry is armed, the draft stays dirty,
            // and the error is rethrown after the save.
            if (!next)
                throw JsonReadError(QStringLiteral("draft resume reply: \"revision\" is not an integer"));
            m_unanswered.remove(id);
            draft->draftSyncRevision = *next;

            // Clean only if nothing changed since the snapshot. Sent at revision 4 and answered
            // with 5, a draft edited meanwhile stays dirty and goes out again at 5.
            if (checkpointText(*draft) == sent) {
                const QJsonValue pendingText = answer.value(QLatin1String("pendingText"));
                const std::optional<QString> serverPending = pendingText.isString()
                                                                 ? std::optional<QString>(pendingText.toString())
                                                                 : std::nullopt;
                // The server turned the pending recording into the page's own: the id is spent.
                if (draft->pendingVoiceAsset && !answer.contains(QLatin1String("recordingId"))
                    && serverPending == draft->pending) {
                    draft->pendingVoiceAsset.reset();
                    draft->pendingSec = 0;
                }
                // Recorded after the recording is cleared, since that changes the text; the older
                // text would make the next persistDraft send once more.
                draft->resumeCheckpoint = checkpointText(*draft);
                draft->draftSyncDirty = false;
            }
        }
    } catch (const ApiError &e) {
        apiFailure = e;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (apiFailure) {
        const int status = apiFailure->status();
        if (status == 409 && serverCopy && serverCopy->unanswered()) {
            // Refused, but the server's copy could not be read: nothing is
            // decided, and the write is tried again later.
            armRetry();
        } else if (status == 409 || status == 404) {
            // Remembered before the revision is overwritten, as in persistDraft. A 404 is treated
            // as a conflict too.
            rememberDraftConflict(draft);
            draft->draftSyncRevision = -1;
            draft->draftSyncDirty = false;
            m_unanswered.remove(id);
            try {
                // A copy already fetched is applied directly; without one, draftForResume is left
                // to settle the draft.
                if (serverCopy)
                    applyServerDraft(id, *serverCopy);
                else
                    co_await draftForResume(draft);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
        } else if (status == 0 || status == 429 || status >= 500) {
            armRetry();
        }
    }

    try {
        // Saves after failures too, so that the dirty flag or the conflict mark is stored. A
        // failing save is only logged, and so does not hide an earlier failure.
        co_await m_state->save();
    } catch (const std::exception &e) {
        qCWarning(lcData).noquote() << "saving after a draft resume write failed:" << e.what();
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool DraftSync::takesServerRevision(Book &draft, const QJsonValue &record)
{
    try {
        return catchUpWithServer(draft, *bookFromApi(record.toObject()));
    } catch (const JsonReadError &e) {
        qCWarning(lcData).noquote() << "server draft unreadable:" << e.message();
        // An unreadable server copy cannot be caught up with, so the caller goes on to treat the
        // refusal as a conflict.
        return false;
    }
}

void DraftSync::armRetry()
{
    // A running timer is not restarted, so repeated failures cannot keep pushing the retry back.
    // One timer serves all books, as retryDraftSync walks the whole list.
    if (!m_retryTimer.isActive())
        m_retryTimer = Clock::instance().singleShot(kRetryDelayMs, this, [this] { retryDraftSync(); });
}

// Waits for the running write but, unlike syncDraftResume, does not pass on its error. It returns
// at once if there is none.
QCoro::Task<> DraftSync::draftSyncSettled(QString bookId)
{
    const std::shared_ptr<DraftSyncLatch> operation = m_inFlight.value(bookId);
    if (operation && !operation->done)
        co_await signalOrGone(operation.get(), &DraftSyncLatch::released);
}

void DraftSync::retryDraftSync()
{
    Api *api = m_state->api();
    // Returning here does not arm the timer again; dirty drafts then wait for another call or the
    // next persistDraft.
    if (!api || !m_state->appResumed() || !api->token())
        return;
    const QList<BookPtr> books = m_state->books();  // writes may change the list
    for (const BookPtr &book : books) {
        if (book->draftSyncDirty)
            detachedTask(syncDraftResume(book), "draft resume retry");
    }
}
