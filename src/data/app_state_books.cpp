// Books: the shelf queries, the refresh from the server, favourites, the
// parent's edits of finished works and removals.
#include "base/detached_task.h"
#include "data/api.h"
#include "data/app_state.h"
#include "data/draft_sync.h"
#include "data/server_lists.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr qint64 kWeekSeconds = 604800;

QString trimmed(const QString &text)
{
    return text.trimmed();
}

std::optional<QString> appStateBooksOptionalText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A collectibles reply: ids, or records carrying an "id".
QSet<QString> collectibleIds(const QJsonValue &reply)
{
    if (!reply.isArray())
        throw JsonReadError(QStringLiteral("collectibles: not a list"));
    QSet<QString> ids;
    for (const QJsonValue &entry : reply.toArray()) {
        if (entry.isString())
            ids.insert(entry.toString());
        else if (entry.isObject() && entry.toObject().value(QLatin1String("id")).isString())
            ids.insert(entry.toObject().value(QLatin1String("id")).toString());
    }
    return ids;
}

}  // namespace

// ---- queries

BookPtr AppState::bookById(const QString &bookId) const
{
    for (const BookPtr &book : m_books) {
        if (book->id == bookId)
            return book;
    }
    return nullptr;
}

QList<BookPtr> AppState::booksOf(const std::optional<QString> &childId) const
{
    QList<BookPtr> out;
    if (!childId)
        return out;
    for (const BookPtr &book : m_books) {
        if (book->child == *childId)
            out.append(book);
    }
    // Stable: books updated at the same moment keep their list order.
    std::stable_sort(out.begin(), out.end(),
                     [](const BookPtr &a, const BookPtr &b) { return a->updated > b->updated; });
    return out;
}

QList<BookPtr> AppState::myBooks() const
{
    const Child *child = activeChild();
    return child ? booksOf(child->id) : QList<BookPtr>{};
}

BookPtr AppState::currentDraft() const
{
    for (const BookPtr &book : myBooks()) {
        if (book->life == BookLifecycle::draft)
            return book;
    }
    return nullptr;
}

QList<BookPtr> AppState::finishedBooks() const
{
    QList<BookPtr> out = myBooks();
    out.removeIf([](const BookPtr &book) { return book->life == BookLifecycle::draft; });
    return out;
}

int AppState::booksThisWeek(const std::optional<QString> &childId) const
{
    const QDateTime since = Clock::instance().now().addSecs(-kWeekSeconds);
    int count = 0;
    for (const BookPtr &book : booksOf(childId)) {
        if (book->life != BookLifecycle::draft && book->updated > since)
            ++count;
    }
    return count;
}

QSet<QString> AppState::earnedFor(const QString &childId) const
{
    // Only the stickers the table knows count: ids from a newer server are
    // kept in the state but never counted or shown.
    QSet<QString> known;
    const QSet<QString> earned = m_collect.value(childId);
    for (const Collectible &row : Collectible::all()) {
        if (earned.contains(row.id))
            known.insert(row.id);
    }
    return known;
}

// ---- refresh

QCoro::Task<> AppState::refreshBooks()
{
    QPointer<Api> api = m_api;
    const Child *child = activeChild();
    if (!api || !child)
        co_return;
    // The child is fixed here, before the first wait: a switch while the
    // requests run must not let this refresh touch the new child's books.
    const QString childId = child->id;
    QPointer<AppState> self(this);

    const QJsonValue reply = co_await api->childBooks(childId);
    if (!self)
        co_return;
    if (!reply.isArray())
        throw JsonReadError(QStringLiteral("books of a child: not a list"));
    // Removed while the request ran: its books must not come back.
    if (std::none_of(m_children.cbegin(), m_children.cend(), [&](const Child &c) { return c.id == childId; }))
        co_return;

    QHash<QString, BookPtr> local;
    for (const BookPtr &book : std::as_const(m_books)) {
        if (book->child == childId && !local.contains(book->id))
            local.insert(book->id, book);
    }
    // Everything is read before the list changes: one unreadable record
    // fails the refresh and leaves the shelf as it was.
    QList<QJsonObject> records;
    for (const QJsonValue &entry : reply.toArray()) {
        if (!entry.isObject())
            throw JsonReadError(QStringLiteral("books of a child: an entry is not an object"));
        records << entry.toObject();
    }
    QList<BookPtr> merged;
    QSet<QString> listedIds;
    for (const QJsonObject &record : newestById(records, QLatin1String("updatedAt"))) {
        // A book of another child in this child's list is not this child's to
        // keep (nor to store under a child this device may not know).
        const QJsonValue owner = record.value(QLatin1String("childId"));
        if (owner.isString() && owner.toString() != childId)
            continue;
        const QString id = record.value(QLatin1String("id")).toString();
        BookPtr book = draftSync().mergeRemoteDraft(record, local.value(id));
        listedIds.insert(book->id);
        merged.append(book);
    }
    // A draft with changes the server never acknowledged is not dropped
    // silently when the server stops listing it: it stays as a conflict copy.
    for (const BookPtr &book : std::as_const(local)) {
        if (!listedIds.contains(book->id) && book->life == BookLifecycle::draft && book->draftSyncDirty)
            draftSync().rememberDraftConflict(book);
    }
    // A listed book stored under another child moves here; it is never kept twice.
    m_books.removeIf([&](const BookPtr &book) { return book->child == childId || listedIds.contains(book->id); });
    m_books.append(merged);

    const QJsonValue earned = co_await api->childCollectibles(childId);
    if (!self)
        co_return;
    m_collect.insert(childId, collectibleIds(earned));

    m_online = true;
    draftSync().expireNotice();
    changed();
    for (const BookPtr &book : std::as_const(merged)) {
        if (book->draftSyncDirty)
            detachedTask(draftSync().syncDraftResume(book), "draft resume write after a refresh");
    }
}

// ---- favourites

QCoro::Task<> AppState::setFavorite(BookPtr book, bool favorite)
{
    if (!book)
        co_return;
    const bool before = book->fav;
    book->fav = favorite;
    changed();
    QPointer<Api> api = m_api;
    if (!api)
        co_return;
    QPointer<AppState> self(this);
    try {
        const QJsonObject body{{QStringLiteral("favorite"), favorite}};
        co_await api->setBookFavorite(book->id, body);
    } catch (const ApiError &) {
        // Back to what the book had, unless a later change already moved it on.
        if (self && book->fav == favorite && before != favorite) {
            book->fav = before;
            changed();
        }
    }
}

// ---- the parent's edits

QCoro::Task<> AppState::renameBook(QString bookId, QString title)
{
    const QString name = trimmed(title);
    if (name.isEmpty())
        throw ApiError(422, QStringLiteral("书名不能为空"));
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        const QJsonObject body{{QStringLiteral("title"), name}};
        co_await api->renameBook(bookId, body);
        if (!self)
            co_return;
    }
    if (const BookPtr book = bookById(bookId)) {
        book->title = name;
        book->updated = Clock::instance().now();
    }
    changed();
}

QCoro::Task<> AppState::editPageText(QString bookId, QString pageId, QString text)
{
    const QString value = trimmed(text);
    if (value.isEmpty())
        throw ApiError(422, QStringLiteral("文字不能为空"));
    std::optional<QString> narration;
    QList<int> timings;
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        const QJsonObject body{{QStringLiteral("text"), value}};
        const QJsonObject reply = (co_await api->editPageText(pageId, body)).toObject();
        if (!self)
            co_return;
        narration = appStateBooksOptionalText(reply, "narrationUrl");
        for (const QJsonValue &t : reply.value(QLatin1String("characterTimings")).toArray()) {
            if (t.isDouble())
                timings.append(t.toInt());
        }
    }
    if (const BookPtr book = bookById(bookId)) {
        for (StoryPage &page : book->pages) {
            if (page.id != pageId)
                continue;
            page.text = value;
            page.narr = narration;
            page.tim = timings;
            book->updated = Clock::instance().now();
            break;
        }
    }
    changed();
}

QCoro::Task<BookPtr> AppState::fetchParentBook(QString bookId)
{
    QPointer<Api> api = m_api;
    if (!api)
        co_return bookById(bookId);
    const QJsonValue reply = co_await api->parentBook(bookId);
    co_return bookFromApi(reply.toObject());
}

StoryPage *AppState::pageOf(const QString &bookId, const QString &pageId, BookPtr *owner)
{
    const BookPtr book = bookById(bookId);
    if (!book)
        return nullptr;
    for (StoryPage &page : book->pages) {
        if (page.id == pageId) {
            if (owner)
                *owner = book;
            return &page;
        }
    }
    return nullptr;
}

QCoro::Task<std::optional<QString>> AppState::saveParentNarration(QString bookId, QString pageId, QString filePath)
{
    std::optional<QString> value = filePath;
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        const QJsonObject reply = co_await api->uploadParentNarration(bookId, pageId, filePath);
        if (!self)
            co_return std::nullopt;
        value = appStateBooksOptionalText(reply, "parentNarrationUrl");
    }
    BookPtr owner;
    if (StoryPage *page = pageOf(bookId, pageId, &owner)) {
        page->parentNarr = value;
        owner->updated = Clock::instance().now();
    }
    changed();
    co_return value;
}

QCoro::Task<> AppState::removeParentNarration(QString bookId, QString pageId)
{
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        co_await api->deleteParentNarration(bookId, pageId);
        if (!self)
            co_return;
    }
    BookPtr owner;
    if (StoryPage *page = pageOf(bookId, pageId, &owner)) {
        page->parentNarr.reset();
        owner->updated = Clock::instance().now();
    }
    changed();
}

// ---- removals

QCoro::Task<> AppState::removeRecording(QString bookId, QString pageId)
{
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        co_await api->deletePageRecording(pageId);
        if (!self)
            co_return;
    }
    deleteRecording(bookId, pageId);
}

void AppState::deleteRecording(const QString &bookId, const QString &pageId)
{
    StoryPage *page = pageOf(bookId, pageId);
    if (!page)
        return;
    page->rec.reset();
    page->recSec = 0;
    // Its address goes too: nothing may fetch and play the deleted recording.
    page->recUrl.reset();
    changed();
}

QCoro::Task<> AppState::removeBook(QString bookId)
{
    QPointer<AppState> self(this);
    if (QPointer<Api> api = m_api) {
        co_await api->deleteBook(bookId);
        if (!self)
            co_return;
    }
    deleteBook(bookId);
}

void AppState::deleteBook(const QString &bookId)
{
    m_books.removeIf([&bookId](const BookPtr &book) { return book->id == bookId; });
    changed();
}
