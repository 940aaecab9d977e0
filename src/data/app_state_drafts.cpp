// Drafts: starting, finishing and forking them, with the stickers a finished
// book earns, the guided story opening and the expansion of a mini book.
#include "data/api.h"
#include "data/app_state.h"
#include "data/draft_sync.h"

#include <QSet>

namespace {

// Takes a draft from its start to a finished book, and from a finished book to a fork. Starting,
// finishing and forking each have a server path and a local one, chosen by whether m_api is set;
// both end in the shared m_books and m_collect and call changed(). On the server path the reply is
// parsed before local state changes, so an unreadable one leaves the lists alone. Seed choice and
// mini expansion edit the draft in place once the server has answered.
const QString kForkRefused = QStringLiteral("请选一本已经讲完的绘本");
const QString kSequelPrompt = QStringLiteral("后来又发生了什么？");
const QString kEndingPrompt = QStringLiteral("这一次，故事会怎么结束？");
const QString kNoChildForDraft = QStringLiteral("请先添加一个孩子");

// A draft belongs to a child: without an active one nothing is asked of the
// server and nothing is created.
ApiError noChildForDraft()
{
    return ApiError(ApiError::kRefusedStatus, kNoChildForDraft, QStringLiteral("no_active_child"));
}

// The row of a sticker the table knows; none for any other id, which a
// newer server may send and which must not show up as another sticker.
std::optional<Collectible> collectibleRow(const QString &id)
{
    for (const Collectible &row : Collectible::all()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

bool isEndingFork(const Book &book)
{
    return book.fork && book.fork->mode == ForkMode::ending;
}

// The demonstration polish of a finished book's text: a fairy-tale opening
// and a good-night closing line.
void polishText(Book &book)
{
    // The page check also guards first() and last() below, which need a non-empty list.
    if (isEndingFork(book) || book.storySeedId || book.pages.isEmpty())
        return;
    StoryPage &first = book.pages.first();
    // A text that already opens this way ends the whole polish, so the last page gets no closing
    // line either.
    if (first.text.startsWith(QStringLiteral("从前")))
        return;
    QString opening = first.text;
    // The old opening is replaced, not stacked: "有一天，小猫出门了。" becomes "从前，小猫出门了。"
    if (opening.startsWith(QStringLiteral("有一天，")))
        opening = opening.mid(QStringLiteral("有一天，").size());
    first.text = QStringLiteral("从前，") + opening;
    // The stored narration belongs to the old wording, so it is dropped with it.
    first.narr.reset();

    // In a one-page book this is the same page as first, and the closing line is added to the text
    // already changed above.
    StoryPage &last = book.pages.last();
    if (last.text.contains(QStringLiteral("的故事")))
        return;
    QString closing = last.text;
    // One end mark is cut because the closing line brings its own full stop; otherwise "回家了。"
    // would end in two.
    if (closing.endsWith(QStringLiteral("。")) || closing.endsWith(QStringLiteral("！")))
        closing.chop(1);
    last.text = closing + QStringLiteral("。这就是《") + book.title + QStringLiteral("》的故事，晚安。");
    last.narr.reset();
}

}  // namespace

// ---- starting

QCoro::Task<BookPtr> AppState::startDraft(bool mini)
{
    QPointer<Api> api = m_api;
    if (!api)
        co_return createDraft(mini);
    const Child *child = activeChild();
    if (!child)
        throw noChildForDraft();
    // The child's id is copied into the body before the wait, since the pointer from activeChild()
    // may not outlive it. Each call makes a new idempotency key, so two calls count as two
    // separate requests.
    QJsonObject body{{QStringLiteral("childId"), child->id},
                     {QStringLiteral("idempotencyKey"), newId(QStringLiteral("draft"))},
                     {QStringLiteral("partnerTheme"), storyTheme().name()},
                     {QStringLiteral("artStyle"), enumName(m_artStyle)}};
    if (mini)
        body.insert(QStringLiteral("isMini"), true);
    QPointer<AppState> self(this);
    const QJsonValue reply = co_await api->createDraft(body);
    BookPtr draft = bookFromApi(reply.toObject());
    if (!self)
        co_return draft;
    m_books.append(draft);
    changed();
    co_return draft;
}

BookPtr AppState::createDraft(bool mini)
{
    const Child *child = activeChild();
    if (!child)
        throw noChildForDraft();
    auto draft = std::make_shared<Book>();
    draft->id = newId(QStringLiteral("draft"));
    draft->child = child->id;
    draft->life = BookLifecycle::draft;
    draft->created = draft->updated = Clock::instance().now();
    draft->isMini = mini;
    draft->partnerTheme = storyTheme().name();
    draft->artStyle = m_artStyle;
    m_books.append(draft);
    changed();
    return draft;
}

// ---- finishing

QCoro::Task<QList<Collectible>> AppState::finishBook(BookPtr draft, QString title)
{
    QPointer<Api> api = m_api;
    if (!api)
        co_return completeBook(draft, title);
    QPointer<AppState> self(this);
    // The key is derived from the draft's id, so finishing the same draft again after a lost reply
    // sends the same key.
    const QJsonObject body{{QStringLiteral("title"), title},
                           {QStringLiteral("idempotencyKey"), QStringLiteral("complete-") + draft->id}};
    const QJsonValue reply = co_await api->completeDraft(draft->id, body);
    const QJsonObject answer = reply.toObject();
    const QJsonValue bookRecord = answer.value(QLatin1String("book"));
    if (!bookRecord.isObject())
        throw JsonReadError(QStringLiteral("finished book: \"book\" is not an object"));
    BookPtr finished = bookFromApi(bookRecord.toObject());
    QStringList awarded;
    for (const QJsonValue &id : answer.value(QLatin1String("awarded")).toArray()) {
        if (id.isString())
            awarded.append(id.toString());
    }
    if (!self)
        co_return {};

    // The list entry is swapped for the server's book, while the caller's draft pointer still
    // refers to the old object. If no entry has this id, nothing is added.
    for (BookPtr &book : m_books) {
        if (book->id == finished->id) {
            book = finished;
            break;
        }
    }
    QSet<QString> &earned = m_collect[draft->child];
    QList<Collectible> rows;
    // Ids outside the table are still stored as earned but yield no row to show. The server
    // decides what is newly awarded, so ids already held are not filtered out here.
    for (const QString &id : std::as_const(awarded)) {
        earned.insert(id);
        if (const std::optional<Collectible> row = collectibleRow(id))
            rows.append(*row);
    }
    changed();
    co_return rows;
}

QList<Collectible> AppState::completeBook(const BookPtr &draft, const QString &title)
{
    // A book that is already finished returns no stickers, so a repeated call changes nothing.
    if (!draft || draft->life != BookLifecycle::draft)
        return {};
    draft->title = title;
    draft->life = BookLifecycle::finished;
    draft->pending.reset();
    draft->pendingTitle.reset();
    draft->draftStep.reset();
    draft->draftTitles.clear();
    draft->updated = Clock::instance().now();
    // Comes after the title is set, because the closing line quotes it.
    polishText(*draft);

    // The draft's life has changed already, so when listed it counts itself: with two books
    // finished before, the count is 3 and "leaf" is met.
    int finishedCount = 0;
    for (const BookPtr &book : std::as_const(m_books)) {
        if (book->child == draft->child && book->life != BookLifecycle::draft)
            ++finishedCount;
    }
    QSet<QString> &earned = m_collect[draft->child];
    QList<Collectible> rows;
    // Stores an id whenever its condition holds, but reports a row only if the child did not have
    // it before and the table knows it.
    auto award = [&](const QString &id, bool condition) {
        if (!condition)
            return;
        const bool isNew = !earned.contains(id);
        earned.insert(id);
        if (isNew) {
            if (const std::optional<Collectible> row = collectibleRow(id))
                rows.append(*row);
        }
    };
    award(QStringLiteral("moon"), finishedCount >= 1);
    award(QStringLiteral("star"), draft->idea);
    award(QStringLiteral("leaf"), finishedCount >= 3);
    award(QStringLiteral("mini"), draft->isMini);
    if (draft->storySeedId)
        award(draft->storySeedId->name(), true);
    award(QStringLiteral("sequel"), draft->fork && draft->fork->mode == ForkMode::sequel);
    award(QStringLiteral("ending"), isEndingFork(*draft));
    award(QStringLiteral("storyteller"), finishedCount >= 5);
    changed();
    return rows;
}

// ---- forking

QCoro::Task<BookPtr> AppState::forkBook(BookPtr source, ForkMode mode, QString idempotencyKey)
{
    // Compares with the stored id and not with activeChild(), so its fallback to the first child
    // does not permit a fork. The page check matters to forkLocally(), which reads the last page.
    if (!source || source->life == BookLifecycle::draft || !m_activeChildId || source->child != *m_activeChildId
        || source->pages.isEmpty())
        throw ApiError(409, kForkRefused);

    BookPtr draft;
    if (QPointer<Api> api = m_api) {
        QPointer<AppState> self(this);
        const QJsonObject body{{QStringLiteral("mode"), enumName(mode)},
                               {QStringLiteral("idempotencyKey"), idempotencyKey}};
        const QJsonValue reply = co_await api->forkBook(source->id, body);
        draft = bookFromApi(reply.toObject());
        if (!self)
            co_return draft;
    } else {
        draft = forkLocally(*source, mode, idempotencyKey);
    }
    const QString id = draft->id;
    // A fork whose id is already listed replaces that entry. Locally the idempotency key becomes
    // the draft's id, so repeating a key gives one draft, not two.
    m_books.removeIf([&id](const BookPtr &book) { return book->id == id; });
    m_books.append(draft);
    changed();
    co_return draft;
}

BookPtr AppState::forkLocally(const Book &source, ForkMode mode, const QString &id)
{
    const bool ending = mode == ForkMode::ending;
    QList<StoryPage> kept;
    // A new ending keeps all pages but the last, and a sequel keeps none. From four pages, an
    // ending copies three and recaps the third, while a sequel recaps the fourth. An ending for a
    // one-page book has no pages and an empty recap.
    if (ending)
        kept = source.pages.mid(0, source.pages.size() - 1);
    QString recap;
    if (ending && !kept.isEmpty())
        recap = kept.last().text;
    else if (!ending)
        recap = source.pages.last().text;

    auto draft = std::make_shared<Book>();
    QSet<QString> pageIds;
    for (const StoryPage &page : std::as_const(kept)) {
        // Fields are copied one by one so that the child's recording and the parent's narration
        // stay with the source book.
        StoryPage copy;
        // Draws again until the id is unused within this draft, since pages are looked up by id.
        do {
            copy.id = newId(QStringLiteral("page"));
        } while (pageIds.contains(copy.id));
        pageIds.insert(copy.id);
        copy.index = page.index;
        copy.text = page.text;
        copy.illustration = page.illustration;
        copy.child = page.child;
        copy.fromIdea = page.fromIdea;
        copy.narr = page.narr;
        copy.tim = page.tim;
        copy.recSec = 0;
        copy.rev = 1;
        copy.redraw = 0;
        draft->pages.append(copy);
    }
    draft->id = id;
    draft->child = source.child;
    draft->life = BookLifecycle::draft;
    draft->created = draft->updated = Clock::instance().now();
    // Only a new ending of a mini book stays mini; a sequel to one is a full draft.
    draft->isMini = source.isMini && ending;
    draft->artStyle = ArtStyle::watercolor;
    draft->prompt = ending ? kEndingPrompt : kSequelPrompt;
    draft->storySeedId = source.storySeedId;
    // The last value is the number of pages carried over, 0 for a sequel.
    draft->fork = StoryFork{source.id, source.title, recap, mode, int(kept.size())};
    return draft;
}

// ---- the guided opening and the mini book

QCoro::Task<> AppState::selectStorySeed(BookPtr draft, StorySeed seed)
{
    // The requested seed and its question are the defaults; they stand when there is no Api or the
    // reply lacks a usable value.
    std::optional<StorySeed> chosen = seed;
    QString prompt = seed.question();
    if (QPointer<Api> api = m_api) {
        QPointer<AppState> self(this);
        const QJsonObject body{{QStringLiteral("seedId"), seed.name()}};
        const QJsonObject reply = (co_await api->selectDraftSeed(draft->id, body)).toObject();
        if (!self)
            co_return;
        const QJsonValue seedId = reply.value(QLatin1String("storySeedId"));
        // A missing or unknown id in the reply falls back to the requested seed, so the draft
        // always ends up with one.
        chosen = StorySeed::fromId(seedId.isString() ? std::optional<QString>(seedId.toString()) : std::nullopt)
                     .value_or(seed);
        const QJsonValue lastPrompt = reply.value(QLatin1String("lastPrompt"));
        if (lastPrompt.isString())
            prompt = lastPrompt.toString();
    }
    // The draft is touched only after the request succeeded, then handed on for saving.
    draft->storySeedId = chosen;
    draft->prompt = prompt;
    persistDraft(draft);
}

QCoro::Task<> AppState::expandMiniDraft(BookPtr draft)
{
    if (!draft || !draft->isMini || draft->life != BookLifecycle::draft)
        co_return;
    if (QPointer<Api> api = m_api) {
        QPointer<AppState> self(this);
        const QJsonObject reply = (co_await api->expandDraft(draft->id)).toObject();
        if (!self)
            co_return;
        // Only a literal true keeps the draft mini; a missing or differently typed value counts as
        // expanded.
        draft->isMini = reply.value(QLatin1String("isMini")) == QJsonValue(true);
        const QJsonValue resume = reply.value(QLatin1String("draftResume"));
        const QJsonValue revision = resume.toObject().value(QLatin1String("revision"));
        // Accepts whole numbers in int range only. For 3.5, toInt() gives 0, the comparison fails
        // and the old revision stays; 3 passes.
        if (resume.isObject() && revision.isDouble() && revision.toDouble() == double(revision.toInt()))
            draft->draftSyncRevision = revision.toInt();
    } else {
        draft->isMini = false;
    }
    draft->updated = Clock::instance().now();
    changed();
}
