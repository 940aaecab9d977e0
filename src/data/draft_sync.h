#pragma once

#include "base/clock.h"
#include "data/book.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

class AppState;

// The notice the home and shelf screens show for a draft. Computed on demand.
struct DraftSaveFeedback
{
    QString bookId;
    QString message;
    bool isConflict = false;  // the child must choose between two versions

    bool operator==(const DraftSaveFeedback &) const = default;
};

QDebug operator<<(QDebug debug, const DraftSaveFeedback &feedback);

// A one-time event that coroutines await: a running resume write that every
// caller arriving meanwhile shares, or the first of a fetch and its deadline.
// released() is emitted once, after done is set.
class DraftSyncLatch : public QObject
{
    Q_OBJECT
public:
    // Sets done and emits released(); later calls do nothing.
    void release();

    bool done = false;
    std::exception_ptr error;  // what ended the work other than a handled ApiError

signals:
    void released();
};

// Keeps drafts in step between the family's devices: records local draft
// changes, writes resume checkpoints one at a time per draft, merges server
// drafts, keeps the local version that lost against another device as a
// conflict copy until the child decides, and computes the save notice.
//
// Owned by AppState (a QObject child), made on first use. Screens and the
// story session reach it through AppState's forwarders of the same names.
// Timers run on the project clock. Without an Api nothing is written or
// read: drafts never get a revision, so they never turn dirty.
class DraftSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryDelayMs = 5000;
    static constexpr int kNoticeMs = 8000;
    static constexpr int kResumeFetchWaitMs = 2000;

    static const QString kConflictBothKept;  // "两边的故事都留着。你想接着编哪一份？"
    static const QString kConflictNewer;  // "另一台设备接着编了这本书。点「打开最新进度」吧。"
    static const QString kSavedOffline;   // "已经保存在这台设备，连上网后会自动同步。"
    static const QString kSavedLocal;     // "草稿已保存在这台设备。"
    static const QString kSynced;         // "草稿同步好啦，可以换一台设备接着编！"

    explicit DraftSync(AppState *state);
    ~DraftSync() override;

    // Records a local change of draft: replaces an older listed object of the
    // same id (or refuses and marks draft as a conflict), marks it dirty when
    // its checkpoint changed, starts its resume write, stamps and saves.
    void persistDraft(BookPtr draft);
    // Starts, or joins, the resume write of a dirty draft with a revision.
    // Completes when the write loop ends; handled server answers never throw.
    QCoro::Task<> syncDraftResume(BookPtr draft);
    // Every dirty book, when in the foreground with a signed-in Api.
    void retryDraftSync();
    // The server's copy merged in before a draft is resumed; the listed book
    // when the server takes longer than 2 s or fails; none when it is gone.
    QCoro::Task<BookPtr> draftForResume(BookPtr draft);
    // Which version of a draft to keep: the server record or local.
    BookPtr mergeRemoteDraft(const QJsonObject &record, const BookPtr &local);
    // Brings local up to the server's revision when the server's copy holds
    // nothing that local lacks: the same checkpoint at a newer revision, or a
    // checkpoint this device sent at local's revision whose answer never came
    // (a write that timed out here but landed). True when local took it;
    // local stays dirty when it moved on since.
    bool catchUpWithServer(Book &local, const Book &remote);
    // b has a newer picture than a on some page both share.
    [[nodiscard]] static bool hasNewDraftArtwork(const Book &a, const Book &b);
    // Keeps a deep copy of a draft whose local changes would be lost.
    void rememberDraftConflict(const BookPtr &draft);
    [[nodiscard]] bool hasDraftConflict(const QString &bookId) const;
    // Turns the active child's conflict copy of bookId into a new server draft.
    QCoro::Task<BookPtr> keepDraftConflict(QString bookId);
    [[nodiscard]] bool isSyncingDraft(const QString &bookId) const { return m_inFlight.contains(bookId); }
    // Completes when the resume write of bookId running now has ended (at once
    // when none runs), including the re-reading of the server's copy after a
    // refused write. Never throws.
    QCoro::Task<> draftSyncSettled(QString bookId);

    void showDraftSaved(BookPtr draft);
    void clearDraftSaveFeedback(const QString &bookId);
    // Starts the 8 s expiry of the save notice when it may expire.
    void expireNotice();
    [[nodiscard]] std::optional<DraftSaveFeedback>
    draftSaveFeedbackFor(const std::optional<QString> &returnedDraft = std::nullopt) const;

    // The "draftConflicts" entry of the state document, and its reading.
    [[nodiscard]] QJsonObject savedConflicts() const;
    void restoreConflicts(const QJsonObject &copies);
    // Adds copies kept aside earlier (after an automatic sign-out); ids already
    // held stay as they are.
    void adoptConflicts(const QJsonObject &copies);
    void restoreFeedback();
    // Sign-out: timers, notice and copies go.
    void reset();
    void cancelTimers();

    // ---- inspection
    [[nodiscard]] const QList<std::pair<QString, BookPtr>> &conflicts() const { return m_conflicts; }
    [[nodiscard]] const BookPtr &savedNotice() const { return m_savedNotice; }
    [[nodiscard]] bool retryPending() const { return m_retryTimer.isActive(); }
    [[nodiscard]] bool noticeTimerPending() const { return m_noticeTimer.isActive(); }

    // The compact JSON text of a draft's checkpoint (what resumeCheckpoint holds).
    [[nodiscard]] static QString checkpointText(const Book &book);

private:
    // The server's copy of a draft, read for at most kResumeFetchWaitMs: a
    // reply, the failure, or the time-out.
    struct ServerDraftFetch
    {
        std::optional<QJsonValue> reply;
        std::optional<int> apiStatus;  // of the ApiError that ended the read
        std::exception_ptr error;
        bool timedOut = false;

        // No answer to go by: the time-out, the network or a server error.
        [[nodiscard]] bool unanswered() const { return timedOut || (apiStatus && *apiStatus != 404); }
    };
    // Resume writes sent at one revision whose answer never came: the server
    // may have taken one of them. Keyed by checkpoint and page versions.
    struct UnansweredWrites
    {
        int revision = 0;
        QSet<QString> sent;
    };

    QCoro::Task<std::shared_ptr<ServerDraftFetch>> fetchServerDraft(QString id);
    // Merges a fetched server copy into the list (draftForResume's outcome).
    BookPtr applyServerDraft(const QString &id, const ServerDraftFetch &fetched);
    QCoro::Task<> writeDraftResume(BookPtr draft);
    // catchUpWithServer with a server record; false for one it cannot read.
    bool takesServerRevision(Book &draft, const QJsonValue &record);
    // Starts the 5 s retry of the dirty drafts unless it is pending.
    void armRetry();
    // Runs one write and releases its bookkeeping on every path.
    QCoro::Task<> runWrite(BookPtr draft, std::shared_ptr<DraftSyncLatch> operation);
    // The books of the active child, newest first.
    [[nodiscard]] QList<BookPtr> activeChildBooks() const;
    [[nodiscard]] std::optional<QString> activeChildId() const;
    [[nodiscard]] BookPtr listed(const QString &bookId) const;
    void saveLater();

    AppState *m_state;
    QMap<QString, std::shared_ptr<DraftSyncLatch>> m_inFlight;
    QList<std::pair<QString, BookPtr>> m_conflicts;  // in insertion order
    QHash<QString, UnansweredWrites> m_unanswered;   // by draft id
    // Stored copies that could not be read back: written again unchanged so
    // that a save never loses them.
    QJsonObject m_unreadableConflicts;
    ClockTimer m_retryTimer;
    ClockTimer m_noticeTimer;
    BookPtr m_savedNotice;
};
