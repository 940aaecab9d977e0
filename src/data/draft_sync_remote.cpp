/*
 * Decides what happens when a draft exists both here and on the server. A draft about to be
 * resumed is fetched against a deadline, and the reply is merged into whichever book is listed by
 * then. The merge returns the local or the server object, and local work that would be lost first
 * goes into the conflict list. That list feeds the save notice, is written into the state
 * document, and shrinks when the child turns a copy into a new server draft. Coroutines here can
 * outlive the object, so they check a QPointer after a suspension before touching members again.
 */
#include "data/draft_sync.h"
#include "data/draft_sync_p.h"

#include "base/detached_task.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/signal_or_gone.h"
#include "data/api.h"
#include "data/app_state.h"
#include "data/models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

// Draft synchronisation, the server's side: reading the server's copy and
// merging it, conflict copies, the save notice and the state document.
// Recording local changes and the resume writes: draft_sync.cpp.

using namespace DraftSyncShared;

// ---- reading the server's copy

QCoro::Task<BookPtr> DraftSync::draftForResume(BookPtr draft)
{
    if (!m_state->api() || !draft)
        co_return draft;
    QPointer<DraftSync> self(this);
    const QString id = draft->id;
    // The write runs detached so that resuming waits for the fetch alone. The fetched copy may
    // therefore already contain this write before its answer arrives here, a case
    // catchUpWithServer recognises.
    if (draft->draftSyncDirty)
        detachedTask(syncDraftResume(draft), "draft resume write");
    const std::shared_ptr<ServerDraftFetch> fetched = co_await fetchServerDraft(id);
    if (!self)
        co_return BookPtr();
    co_return applyServerDraft(id, *fetched);
}

// Never throws for a failed read: the failure is stored in the outcome and applyServerDraft
// decides what it means.
QCoro::Task<std::shared_ptr<DraftSync::ServerDraftFetch>> DraftSync::fetchServerDraft(QString id)
{
    QPointer<Api> api = m_state->api();
    // The fetch and its deadline race; whichever comes first decides, the
    // other is dropped (a late reply changes nothing).
    auto latch = std::make_shared<DraftSyncLatch>();
    // Shared, because the losing side of the race can still be running after this coroutine has
    // returned.
    auto outcome = std::make_shared<ServerDraftFetch>();
    // Everything is passed as a parameter rather than captured: parameters are copied into the
    // coroutine frame, while captures would live in the lambda object and die with it during the
    // co_await.
    auto fetch = [](QPointer<Api> client, QString draftId, std::shared_ptr<DraftSyncLatch> fetched,
                    std::shared_ptr<ServerDraftFetch> into) -> QCoro::Task<> {
        ServerDraftFetch result;
        try {
            if (!client)
                throw ApiError::networkUnavailable();
            result.reply = co_await client->draft(draftId);
        } catch (const ApiError &e) {
            result.apiStatus = e.status();
        } catch (...) {
            result.error = std::current_exception();
        }
        // The outcome is written before release() and never after done is set, so the waiter sees
        // one consistent result.
        if (!fetched->done) {
            *into = std::move(result);
            fetched->release();
        }
    };
    // A QCoro task starts running at once and carries on when its handle is dropped, so the race
    // is under way from here.
    fetch(api, id, latch, outcome);
    DraftSyncLatch *raw = latch.get();
    Clock::instance().singleShot(kResumeFetchWaitMs, raw, [raw, outcome] {
        if (!raw->done) {
            outcome->timedOut = true;
            raw->release();
        }
    });
    // The fetch can finish without suspending, for instance when there is no client. released()
    // has then already been emitted, and waiting for it would never end.
    if (!latch->done)
        co_await signalOrGone(latch.get(), &DraftSyncLatch::released);
    co_return outcome;
}

// A time-out or any API status except 404 falls back to the listed book. A 404 removes the draft
// from the list and yields null. An error that is not an ApiError goes on to the caller.
BookPtr DraftSync::applyServerDraft(const QString &id, const ServerDraftFetch &fetched)
{
    if (fetched.timedOut)
        return listed(id);
    if (fetched.apiStatus) {
        if (*fetched.apiStatus != 404)
            return listed(id);
        QList<BookPtr> &books = m_state->books();
        books.removeIf([&id](const BookPtr &book) { return book->id == id; });
        m_state->changed();
        return BookPtr();
    }
    if (fetched.error)
        std::rethrow_exception(fetched.error);

    QList<BookPtr> &books = m_state->books();
    // The book is looked up again by id because the list may have changed during the fetch. If it
    // is no longer listed, nothing is merged and the result is null.
    for (qsizetype i = 0; i < books.size(); ++i) {
        if (books.at(i)->id != id)
            continue;
        BookPtr merged;
        try {
            merged = mergeRemoteDraft(fetched.reply->toObject(), books.at(i));
        } catch (const JsonReadError &e) {
            // A server copy we cannot read must not cost the local one.
            qCWarning(lcData).noquote() << "server draft unreadable:" << e.message();
            return books.at(i);
        }
        books[i] = merged;
        m_state->changed();
        // A book finished elsewhere stays in the list in its merged form, but null tells the
        // caller there is no draft to resume.
        return isDraft(*merged) ? merged : nullptr;
    }
    return BookPtr();
}

// Returns either the object built from record or local itself, and may change both on the way.
// Without a local draft the server's copy is taken as it is. Throws JsonReadError when the record
// cannot be read.
BookPtr DraftSync::mergeRemoteDraft(const QJsonObject &record, const BookPtr &local)
{
    BookPtr remote = bookFromApi(record);
    if (!local || !isDraft(*local))
        return remote;
    if (!isDraft(*remote)) {
        // Finished on another device: the book is theirs, local changes go aside.
        rememberDraftConflict(local);
        return remote;
    }
    const std::optional<int> remoteRevision = remote->draftSyncRevision;
    const qsizetype remotePages = remote->pages.size();
    const qsizetype localPages = local->pages.size();

    // At least one side has no revision, so the two cannot be ordered by number. A server revision
    // other than 0 wins outright; with 0 or none, page counts decide how much local progress is
    // carried over.
    if (!remoteRevision || !local->draftSyncRevision) {
        if (remoteRevision && *remoteRevision != 0)
            return remote;
        if (remotePages == localPages) {
            // Must be read before copyDraftResume puts the local progress into remote, since the
            // server's own pending text and the dirty comparison below depend on it.
            const QJsonObject remoteCheckpoint = remote->draftResume();
            remote->copyDraftResume(*local);
            bool refused = false;
            // Looks for an uncommitted, rejected page whose text equals the local pending answer,
            // so that a refused sentence is not offered again as pending.
            if (local->pending && !local->pendingConfirmation) {
                for (const QJsonValue &entry : record.value(QLatin1String("pages")).toArray()) {
                    const QJsonObject page = entry.toObject();
                    if (page.value(QLatin1String("committed")) != QJsonValue(true)
                        && page.value(QLatin1String("moderationStatus")) == QJsonValue(QStringLiteral("rejected"))
                        && page.value(QLatin1String("childText")) == QJsonValue(*local->pending)) {
                        refused = true;
                        break;
                    }
                }
            }
            if (refused) {
                // The pending answer was refused on the server.
                remote->draftStep = DraftStep::safe;
                remote->pending.reset();
            } else if (remoteCheckpoint.contains(QLatin1String("pendingText")) && !local->pendingConfirmation) {
                const QString text = remoteCheckpoint.value(QLatin1String("pendingText")).toString();
                remote->pending = text;
                // The voice recording, its length and the idea flag belong to the local sentence.
                // When the server's text differs, they would describe the wrong words.
                if (std::optional<QString>(text) != local->pending) {
                    remote->pendingVoiceAsset.reset();
                    remote->pendingSec = 0;
                    remote->pendingFromIdea = remoteCheckpoint.value(QLatin1String("pendingFromIdea"))
                                              == QJsonValue(true);
                }
            }
            // Dirty when the merged progress differs from what the server sent. Without a server
            // revision there is nothing to write against, so it stays clean.
            remote->draftSyncDirty = remoteRevision ? compactText(remoteCheckpoint) != checkpointText(*remote) : false;
        } else if (remotePages == localPages + 1 && local->pending && !local->pendingConfirmation && !remote->pending) {
            // The pending sentence became a page elsewhere.
            remote->draftStep = DraftStep::revealed;
            remote->draftSyncDirty = remoteRevision.has_value();
        }
        return remote;
    }

    const int r = *remoteRevision;
    // Asked before the catch-up, while l below must be read after it, because the catch-up can
    // raise local's revision. Example: local is dirty at 4 and the server holds our own unanswered
    // write at 5. Local moves to 5, so r == l and it is kept; with the old 4 it would be set aside
    // as a conflict.
    const bool newArt = hasNewDraftArtwork(*local, *remote);
    catchUpWithServer(*local, *remote);
    const int l = *local->draftSyncRevision;
    if (remotePages < localPages)
        return local;
    // With equal page counts local stays if the server is at an older revision, if local has a
    // newer picture, or if local is dirty at the same revision and the server has no newer
    // picture.
    if (remotePages == localPages) {
        if (r < l || hasNewDraftArtwork(*remote, *local) || (local->draftSyncDirty && r == l && !newArt))
            return local;
    }
    // Example: local has 3 pages and is drawing its pending sentence, the server has 4 and the
    // last one carries that sentence. Nothing is lost, so no conflict copy is made.
    if (remotePages == localPages + 1 && local->draftStep == DraftStep::drawing && local->pending
        && remote->pages.last().child == local->pending) {
        // The other device finished the same drawing.
        return remote;
    }
    // Safe to call for a clean draft as well: rememberDraftConflict makes no copy when nothing
    // local would be lost.
    rememberDraftConflict(local);
    return remote;
}

bool DraftSync::catchUpWithServer(Book &local, const Book &remote)
{
    if (!local.draftSyncRevision || !remote.draftSyncRevision || !isDraft(remote))
        return false;
    const int l = *local.draftSyncRevision;
    const int r = *remote.draftSyncRevision;
    // Past this point the server is ahead, has as many pages and no newer picture, so local can
    // take the revision without missing any content.
    if (l >= r || local.pages.size() != remote.pages.size() || hasNewDraftArtwork(local, remote))
        return false;
    const QString theirs = checkpointText(remote);
    // Equal checkpoints allow any gap, for example from 4 straight to 7, and leave nothing to
    // send.
    if (theirs == checkpointText(local)) {
        // Same content at an older revision: adopt the server's revision.
        local.draftSyncRevision = r;
        local.draftSyncDirty = false;
        local.resumeCheckpoint = remote.resumeCheckpoint;
        m_unanswered.remove(local.id);
        return true;
    }
    // One of this device's own writes landed though its answer never came:
    // the server holds an earlier state of this very draft. It moves on from
    // there, and the next write sends what changed since.
    const auto unanswered = m_unanswered.constFind(local.id);
    // Here the gap must be exactly one: with l = 4, only r = 5 qualifies, and its checkpoint and
    // page versions must match a write sent at 4. Anything else counts as another device's work.
    if (r != l + 1 || unanswered == m_unanswered.cend() || unanswered->revision != l
        || !unanswered->sent.contains(sentWriteKey(theirs, remote.draftPageVersions())))
        return false;
    // The dirty flag is left alone, since the checkpoints differ. The remembered writes belong to
    // the old revision and are dropped.
    local.draftSyncRevision = r;
    m_unanswered.remove(local.id);
    return true;
}

// The direction matters: (local, remote) asks whether the server has the newer picture. Pages are
// compared by position, and a position where the ids differ is ignored.
bool DraftSync::hasNewDraftArtwork(const Book &a, const Book &b)
{
    const qsizetype n = std::min(a.pages.size(), b.pages.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.pages.at(i).id == b.pages.at(i).id && b.pages.at(i).rev > a.pages.at(i).rev)
            return true;
    }
    return false;
}

// ---- conflict copies

void DraftSync::rememberDraftConflict(const BookPtr &draft)
{
    if (!draft || !writable(*draft))
        return;
    const QString checkpoint = checkpointText(*draft);
    // The dirty flag alone is not enough: a draft whose progress no longer equals its stored
    // checkpoint is copied too.
    if (!draft->draftSyncDirty && (!draft->resumeCheckpoint || *draft->resumeCheckpoint == checkpoint))
        return;  // nothing local would be lost
    const QString versions = compactText(draft->draftPageVersions());
    // The same state can be reported repeatedly; an identical copy is kept once.
    for (const auto &[copyId, copy] : std::as_const(m_conflicts)) {
        if (copy->id == draft->id && checkpointText(*copy) == checkpoint
            && compactText(copy->draftPageVersions()) == versions)
            return;
    }
    BookPtr copy;
    try {
        // Going through JSON separates the copy from the listed object, so later edits to that
        // object do not reach it.
        copy = Book::fromJson(draft->toJson());
    } catch (const JsonReadError &e) {
        // Cannot happen for a form we wrote ourselves; keep the object rather than nothing.
        qCWarning(lcData).noquote() << "conflict copy:" << e.message();
        copy = std::make_shared<Book>(*draft);
    }
    // The new id is the key in the state document and later the idempotency key of the request in
    // keepDraftConflict. Appending keeps the newest copy last, which the reverse search there
    // relies on.
    m_conflicts.append({m_state->newId(QStringLiteral("draft-copy")), copy});
    saveLater();
}

bool DraftSync::hasDraftConflict(const QString &bookId) const
{
    // Counts copies of any child, whereas keepDraftConflict and the notice look at the active
    // child's.
    for (const auto &[copyId, copy] : m_conflicts) {
        if (copy->id == bookId)
            return true;
    }
    return false;
}

// Null means the active child has no copy of this draft, or this object went away during the
// request. A failed request throws and leaves the copy in the list, so the call can be repeated.
QCoro::Task<BookPtr> DraftSync::keepDraftConflict(QString bookId)
{
    const std::optional<QString> child = activeChildId();
    QString copyId;
    BookPtr copy;
    // The newest copy is what the child just made: one refused earlier (an
    // older version of the same draft) stays kept.
    for (auto entry = m_conflicts.crbegin(); entry != m_conflicts.crend(); ++entry) {
        if (entry->second->id == bookId && child && entry->second->child == *child) {
            copyId = entry->first;
            copy = entry->second;
            break;
        }
    }
    if (!copy)
        co_return BookPtr();
    QPointer<Api> api = m_state->api();
    if (!api)
        throw ApiError(0, ApiError::kUnavailableMessage);

    std::optional<QString> coverId;
    // The cover id is the path segment after "media": "/media/abc" splits into "", "media" and
    // "abc", the empty one is removed and "abc" is sent. Any other shape sends no cover id.
    const QUrl cover(copy->coverAsset(), QUrl::StrictMode);
    if (cover.isValid()) {
        QStringList segments = cover.path().split(QLatin1Char('/'));
        if (!segments.isEmpty() && segments.first().isEmpty())
            segments.removeFirst();
        if (segments.size() >= 2 && segments.at(segments.size() - 2) == QLatin1String("media")
            && !segments.last().isEmpty())
            coverId = segments.last();
    }
    QJsonObject body{{QStringLiteral("idempotencyKey"), copyId},
                     {QStringLiteral("checkpoint"), copy->draftResume()},
                     {QStringLiteral("pageVersions"), copy->draftPageVersions()}};
    if (coverId)
        body.insert(QStringLiteral("coverId"), *coverId);

    QPointer<DraftSync> self(this);
    const QJsonValue reply = co_await api->copyDraft(bookId, body);
    if (!self)
        co_return BookPtr();
    BookPtr created = bookFromApi(reply.toObject());

    QList<BookPtr> &books = m_state->books();
    bool replaced = false;
    for (BookPtr &book : books) {
        if (book->id == created->id) {
            book = created;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        books.append(created);
    // Removed only now that the server has answered, and by id, because the list may have changed
    // during the request.
    m_conflicts.removeIf([&copyId](const auto &entry) { return entry.first == copyId; });
    if (m_savedNotice && m_savedNotice->id == bookId) {
        m_noticeTimer.cancel();
        m_savedNotice.reset();
    }
    try {
        co_await m_state->save();
    } catch (const std::exception &e) {
        // The copy is in the state; the next change writes it.
        qCWarning(lcData).noquote() << "saving a draft's conflict copy failed:" << e.what();
    }
    if (!self)
        co_return created;
    showDraftSaved(created);
    co_return created;
}

// ---- the save notice

void DraftSync::showDraftSaved(BookPtr draft)
{
    m_savedNotice = std::move(draft);
    // expireNotice does nothing while a timer is active, so without this cancel a new notice would
    // inherit the rest of the previous one's time.
    m_noticeTimer.cancel();
    expireNotice();
    m_state->notifyListeners();
}

void DraftSync::clearDraftSaveFeedback(const QString &bookId)
{
    if (!m_savedNotice || m_savedNotice->id != bookId)
        return;
    m_noticeTimer.cancel();
    m_savedNotice.reset();
    m_state->notifyListeners();
}

void DraftSync::expireNotice()
{
    // A notice for a dirty draft gets no timer; this has to be called again once the draft is
    // clean.
    if (!m_savedNotice || m_noticeTimer.isActive() || m_savedNotice->draftSyncDirty)
        return;
    const std::optional<DraftSaveFeedback> feedback = draftSaveFeedbackFor(m_savedNotice->id);
    if (feedback && feedback->isConflict)
        return;  // a conflict stays until the child decides
    m_noticeTimer = Clock::instance().singleShot(kNoticeMs, this, [this] {
        m_savedNotice.reset();
        m_state->notifyListeners();
    });
}

// Conflict copies come first, then the saved notice, then the active child's books. With
// returnedDraft only that draft counts, dirty or not; without it the newest dirty book is chosen.
std::optional<DraftSaveFeedback> DraftSync::draftSaveFeedbackFor(const std::optional<QString> &returnedDraft) const
{
    const std::optional<QString> child = activeChildId();
    for (const auto &[copyId, copy] : m_conflicts) {
        if (child && copy->child == *child && (!returnedDraft || copy->id == *returnedDraft))
            return DraftSaveFeedback{copy->id, kConflictBothKept, true};
    }
    if (!child)
        return std::nullopt;

    BookPtr chosen;
    if (m_savedNotice && m_savedNotice->child == *child && (!returnedDraft || m_savedNotice->id == *returnedDraft)) {
        chosen = m_savedNotice;
    } else {
        for (const BookPtr &book : activeChildBooks()) {
            if (returnedDraft ? book->id == *returnedDraft : book->draftSyncDirty) {
                chosen = book;
                break;
            }
        }
    }
    if (!chosen)
        return std::nullopt;
    // The notice may hold an older object than the one listed under the same id, so the two are
    // compared below.
    const BookPtr listedBook = listed(chosen->id);
    if (!listedBook)
        return std::nullopt;

    // Revision -1 marks a draft as a conflict. Otherwise a dirty draft conflicts when the listed
    // book is finished, has more pages or a higher revision, such as 5 against 4.
    if (chosen->draftSyncRevision == -1
        || (chosen->draftSyncDirty
            && (!isDraft(*listedBook) || listedBook->pages.size() > chosen->pages.size()
                || listedBook->draftSyncRevision.value_or(-1) > chosen->draftSyncRevision.value_or(-1))))
        return DraftSaveFeedback{chosen->id, kConflictNewer, true};
    if (!isDraft(*listedBook))
        return std::nullopt;
    if (listedBook->draftSyncDirty)
        return DraftSaveFeedback{chosen->id, kSavedOffline, false};
    if (!writable(*listedBook))
        return DraftSaveFeedback{chosen->id, kSavedLocal, false};
    return DraftSaveFeedback{chosen->id, kSynced, false};
}

// ---- the state document and the account's life

QJsonObject DraftSync::savedConflicts() const
{
    // Starting from the unreadable entries writes them back untouched beside the readable copies.
    QJsonObject out = m_unreadableConflicts;
    for (const auto &[copyId, copy] : m_conflicts)
        out.insert(copyId, copy->toJson());
    return out;
}

void DraftSync::restoreConflicts(const QJsonObject &copies)
{
    m_conflicts.clear();
    m_unreadableConflicts = {};
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        try {
            // Thrown into the handler below so that a wrong type is kept like any unreadable copy,
            // and one bad entry does not stop the others.
            if (!it.value().isObject())
                throw JsonReadError(QStringLiteral("conflict copy: not an object"));
            m_conflicts.append({it.key(), Book::fromJson(it.value().toObject())});
        } catch (const JsonReadError &e) {
            qCWarning(lcData).noquote() << "conflict copy" << it.key() << "unreadable:" << e.message();
            m_unreadableConflicts.insert(it.key(), it.value());
        }
    }
}

void DraftSync::adoptConflicts(const QJsonObject &copies)
{
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        const QString &copyId = it.key();
        // Unreadable entries count as held too, so an id never ends up in both collections.
        const bool held = m_unreadableConflicts.contains(copyId)
                          || std::any_of(m_conflicts.cbegin(), m_conflicts.cend(),
                                         [&copyId](const auto &entry) { return entry.first == copyId; });
        if (held)
            continue;
        try {
            if (!it.value().isObject())
                throw JsonReadError(QStringLiteral("conflict copy: not an object"));
            m_conflicts.append({copyId, Book::fromJson(it.value().toObject())});
        } catch (const JsonReadError &e) {
            qCWarning(lcData).noquote() << "conflict copy" << copyId << "unreadable:" << e.message();
            m_unreadableConflicts.insert(copyId, it.value());
        }
    }
}

// Picks the newest dirty draft of the active child. No timer is started, since expireNotice leaves
// dirty drafts alone anyway.
void DraftSync::restoreFeedback()
{
    m_savedNotice.reset();
    for (const BookPtr &book : activeChildBooks()) {
        if (book->draftSyncDirty) {
            m_savedNotice = book;
            break;
        }
    }
}

// Writes still running keep their entries in m_inFlight, which are not cleared here.
void DraftSync::reset()
{
    cancelTimers();
    m_unanswered.clear();
    m_savedNotice.reset();
    m_conflicts.clear();
    m_unreadableConflicts = {};
}

void DraftSync::cancelTimers()
{
    m_retryTimer.cancel();
    m_noticeTimer.cancel();
}
