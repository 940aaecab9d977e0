// Children, books and drafts in demonstration mode: the shelf queries,
// finishing with the text polish and the stickers, forking, and the local edits.
#include "data/app_state.h"

#include "app_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_app_state_books {

namespace {

// The ids keep the order of the rows, so comparing the result with a list checks the order of the
// stickers as well as which ones are there.
QStringList idsOf(const QList<Collectible> &rows)
{
    QStringList ids;
    for (const Collectible &row : rows)
        ids << row.id;
    return ids;
}

// The same for books. Each pointer is dereferenced without a check, so the list must not hold an
// empty BookPtr.
QStringList idsOf(const QList<BookPtr> &books)
{
    QStringList ids;
    for (const BookPtr &book : books)
        ids << book->id;
    return ids;
}

// The values differ from what the tests expect after a change: a forked copy must show rev 1,
// redraw 0 and recSec 0, so this page carries 4, 1 and 3, plus a recording and a parent narration
// that the copy must lose. The narration lets a test see whether finishing or an edit drops it.
StoryPage page(int index, const QString &text)
{
    StoryPage p;
    // Ids repeat between books: the first page of any book built with these helpers is p1. Forked
    // copies are expected to get ids beginning with page- instead.
    p.id = QStringLiteral("p%1").arg(index);
    p.index = index;
    p.text = text;
    p.illustration = QStringLiteral("night-wash");
    p.child = text;
    p.narr = QStringLiteral("https://cdn.example/n%1.mp3").arg(index);
    p.tim = {0, 120, 240};
    p.rec = QStringLiteral("rec-%1").arg(index);
    p.recSec = 3;
    p.rev = 4;
    p.redraw = 1;
    p.parentNarr = QStringLiteral("/tmp/voice.wav");
    return p;
}

}  // namespace

// Qt Test runs init before and cleanup after each test function and each data row, so children,
// books and stickers do not leak from one test into the next. The helpers and tests change a book
// directly through its BookPtr and then call AppState, which works because createDraft hands out
// the same book the state keeps. Errors arrive in two ways: createDraft throws an ApiError at
// once, while calls that return a task deliver it in a TaskOutcome.
class TestAppStateBooks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;
    // Borrowed from m_app and valid from init until cleanup resets the fixture.
    AppState *m_state = nullptr;
    QString m_child;

    // A draft of the active child with the given page texts.
    BookPtr draftWith(const QStringList &texts)
    {
        // An active child is needed, as createDraft throws without one. The pages then go straight
        // into the shared book, not through a call on the state.
        BookPtr draft = m_state->createDraft(false);
        for (int i = 0; i < texts.size(); ++i)
            draft->pages.append(page(i + 1, texts.at(i)));
        return draft;
    }

    // This goes through the real completeBook, so the text polish and the sticker award happen
    // here too. A first page given as 小兔出门了。 does not stay as written, and a test that counts
    // stickers must not call this beforehand.
    BookPtr finishedWith(const QStringList &texts, const QString &title = QStringLiteral("月亮船"))
    {
        BookPtr book = draftWith(texts);
        m_state->completeBook(book, title);
        return book;
    }

private slots:
    void init()
    {
        // The clock starts at a fixed moment, so the times compared below do not depend on the day
        // the test runs.
        m_app = std::make_unique<AppFixture>(
            AppFixture::Options{.start = QDateTime(QDate(2026, 12, 16), QTime(9, 0)), .demonstration = true});
        m_state = m_app->state.get();
        // The first child added becomes the active one without a call to switchChild. The drafts
        // made by the helpers depend on that.
        m_child = m_state->addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐼")).id;
    }

    void cleanup()
    {
        m_state = nullptr;
        m_app.reset();
    }

    void childrenAndActiveChild()
    {
        // This refers into the state's own list, so it is read before the next addChild, which may
        // move the entries.
        const Child &first = m_state->children().first();
        // The age bucket is turned into years: older gives 7 here, and younger gives 5 below.
        QCOMPARE(first.years, std::optional<int>(7));
        QVERIFY(first.id.startsWith(QStringLiteral("child-")));
        QCOMPARE(m_state->activeChildId(), std::optional<QString>(m_child));
        // Kept as a copy, because its id is still needed after children have been deleted. Adding
        // a second child must not change which one is active.
        const Child second = m_state->addChild(QStringLiteral("豆豆"), AgeBucket::younger, QStringLiteral("🐰"));
        QCOMPARE(second.years, std::optional<int>(5));
        QCOMPARE(m_state->activeChildId(), std::optional<QString>(m_child));

        // The second child gets a draft while m_child stays without books, so the shelf sizes
        // below show whose books a deletion takes along.
        m_state->switchChild(second.id);
        m_state->createDraft(false);
        m_state->switchChild(m_child);
        QCOMPARE(m_state->activeChild()->id, m_child);

        // Removing the active child makes the first remaining one active.
        m_state->deleteChild(m_child);
        QCOMPARE(m_state->activeChildId(), std::optional<QString>(second.id));
        QCOMPARE(m_state->books().size(), 1);
        // With the last child its draft goes as well, and the active id becomes empty instead of
        // naming a child that no longer exists.
        QVERIFY(runTask(m_state->removeChild(second.id)).ok());
        QCOMPARE(m_state->activeChildId(), std::nullopt);
        QVERIFY(m_state->books().isEmpty());
        QCOMPARE(m_state->activeChild(), nullptr);
        // Without a child a draft is refused, never created as nobody's.
        try {
            m_state->createDraft(false);
            QFAIL("a draft without a child was created");
        } catch (const ApiError &error) {
            QCOMPARE(error.code(), std::optional<QString>(QStringLiteral("no_active_child")));
            QVERIFY(error.isRefusal());
        }
        TaskOutcome started;
        // startDraft refuses for the same reason but through its task: nothing is thrown to the
        // caller, and the outcome holds the error.
        QVERIFY(!runTaskFor(m_state->startDraft(false), &started));
        QVERIFY(started.error);
        QCOMPARE(started.error->code(), std::optional<QString>(QStringLiteral("no_active_child")));
        QVERIFY(m_state->books().isEmpty());
    }

    void shelfQueries()
    {
        const QDateTime now = m_app->clock->now();
        BookPtr recent = finishedWith({QStringLiteral("从前，有一只小兔。")});
        // Six days and 23 hours are 601200 seconds, one hour short of the 604800 in a week, so
        // this book still counts in booksThisWeek. The one set to eight days does not. The times
        // are written after finishing, because completeBook sets updated itself.
        recent->updated = now.addSecs(-(6 * 86400 + 23 * 3600));
        BookPtr old = finishedWith({QStringLiteral("从前，有一只小熊。")});
        old->updated = now.addSecs(-8 * 86400);
        BookPtr draft = draftWith({});
        draft->updated = now.addSecs(-60);
        BookPtr olderDraft = draftWith({});
        olderDraft->updated = now.addSecs(-3600);

        // Newest update first: one minute, one hour, nearly seven days, eight days. By the same
        // measure draft and not olderDraft is the current one.
        QCOMPARE(idsOf(m_state->myBooks()), QStringList({draft->id, olderDraft->id, recent->id, old->id}));
        QCOMPARE(m_state->currentDraft(), draft);
        QCOMPARE(idsOf(m_state->finishedBooks()), QStringList({recent->id, old->id}));
        // Both drafts were updated within the week too, yet the count is 1, so drafts are left
        // out. Without a child the answer is 0, not a total over the children.
        QCOMPARE(m_state->booksThisWeek(m_child), 1);
        QCOMPARE(m_state->booksThisWeek(std::nullopt), 0);
        QCOMPARE(m_state->bookById(old->id), old);
        // An unknown id gives an empty pointer, so a caller has to test the result before using
        // it.
        QCOMPARE(m_state->bookById(QStringLiteral("none")), BookPtr());
    }

    // Qt Test finds this function by its _data suffix and runs finishingPolishesTheText once per
    // row. The kind column selects the setup there: seed and ending mark the draft as such, and
    // plain leaves it alone.
    void finishingPolishesTheText_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");

        // A single page is first and last at once, so both changes meet in it: 有一天 becomes 从前, and
        // the closing sentence with the book's title is appended.
        QTest::newRow("one page beginning with 有一天")
            << QStringList{QStringLiteral("有一天，小兔出门了。")} << "plain"
            << QStringList{QStringLiteral("从前，小兔出门了。这就是《月亮船》的故事，晚安。")};
        // Neither page changes, so in this row both narrations have to survive.
        QTest::newRow("already begins with 从前")
            << QStringList{QStringLiteral("从前有座山。"), QStringLiteral("小兔睡着了。")} << "plain"
            << QStringList{QStringLiteral("从前有座山。"), QStringLiteral("小兔睡着了。")};
        // The exclamation mark gives way to a full stop before the closing sentence follows. The
        // first page has no 从前 and gets it in front, with a comma.
        QTest::newRow("last page ends with an exclamation")
            << QStringList{QStringLiteral("小兔出门了。"), QStringLiteral("它回家了！")} << "plain"
            << QStringList{QStringLiteral("从前，小兔出门了。"),
                           QStringLiteral("它回家了。这就是《月亮船》的故事，晚安。")};
        // The last page already speaks of the story and gets no second closing sentence, while the
        // first page is still changed. One narration is dropped and one kept.
        QTest::newRow("last page already tells whose story")
            << QStringList{QStringLiteral("小兔出门了。"), QStringLiteral("这是小兔的故事。")} << "plain"
            << QStringList{QStringLiteral("从前，小兔出门了。"), QStringLiteral("这是小兔的故事。")};
        // In a plain book this opening would gain 从前， as the two rows above show. A story seed
        // switches the polish off.
        QTest::newRow("seeded story stays as told")
            << QStringList{QStringLiteral("小兔出门了。")} << "seed" << QStringList{QStringLiteral("小兔出门了。")};
        QTest::newRow("new ending stays as told")
            << QStringList{QStringLiteral("小兔出门了。")} << "ending" << QStringList{QStringLiteral("小兔出门了。")};
    }

    void finishingPolishesTheText()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        BookPtr draft = draftWith(texts);
        // A pending sentence, a naming step and a title suggestion are put in so that finishing
        // has something to clear.
        draft->pending = QStringLiteral("还没画的一句");
        draft->draftStep = DraftStep::naming;
        draft->draftTitles = {QStringLiteral("月亮船")};
        if (kind == QLatin1String("seed"))
            draft->storySeedId = StorySeed(StorySeed::Value::funny);
        // No book on the shelf has the id src, and finishing must work without finding the source.
        if (kind == QLatin1String("ending"))
            draft->fork = StoryFork{QStringLiteral("src"), QStringLiteral("旧书"), QString(), ForkMode::ending, 0};
        // Moves the clock between making and finishing the draft. Otherwise the check of updated
        // could pass on the time of creation.
        m_app->clock->advance(1000);
        m_state->completeBook(draft, QStringLiteral("月亮船"));

        QCOMPARE(draft->life, BookLifecycle::finished);
        QCOMPARE(draft->title, QStringLiteral("月亮船"));
        QCOMPARE(draft->pending, std::nullopt);
        QCOMPARE(draft->draftStep, std::nullopt);
        QVERIFY(draft->draftTitles.isEmpty());
        QCOMPARE(draft->updated, m_app->clock->now());
        QStringList actual;
        // This relies on input, expected list and draft having the same number of pages. In the
        // row ending with 这是小兔的故事。 page 1 differs from its input and must have no narration, while
        // page 2 is equal and must still have one.
        for (int i = 0; i < draft->pages.size(); ++i) {
            actual << draft->pages.at(i).text;
            // A changed text loses its narration; an unchanged one keeps it.
            QCOMPARE(draft->pages.at(i).narr.has_value(), texts.at(i) == expected.at(i));
        }
        QCOMPARE(actual, expected);
        // Finishing twice changes nothing more.
        QVERIFY(m_state->completeBook(draft, QStringLiteral("别的名字")).isEmpty());
        // The title of the second call is ignored, and the book keeps its first name.
        QCOMPARE(draft->title, QStringLiteral("月亮船"));
    }

    // The six finishes share one child and build on each other. A sticker already earned is not
    // awarded again, so the order of the calls is part of the expectation: moving one can change
    // what the later ones earn.
    void finishingAwardsTheStickersOfTheTable()
    {
        QStringList awarded;
        // shape has to run before completeBook, which decides the award from the book's fields and
        // returns just the newly earned stickers.
        const auto finish = [&](const std::function<void(Book &)> &shape) {
            BookPtr draft = draftWith({QStringLiteral("从前，小兔出门了。")});
            shape(*draft);
            return idsOf(m_state->completeBook(draft, QStringLiteral("小书")));
        };
        QCOMPARE(finish([](Book &) {}), QStringList{QStringLiteral("moon")});
        QCOMPARE(finish([](Book &b) { b.idea = true; }), QStringList{QStringLiteral("star")});
        QCOMPARE(finish([](Book &b) { b.isMini = true; }),
                 QStringList({QStringLiteral("leaf"), QStringLiteral("mini")}));
        // A fourth plain book earns nothing new.
        QCOMPARE(finish([](Book &) {}), QStringList());
        // One book can earn several stickers at once, and their order in the answer is checked
        // too.
        QCOMPARE(finish([](Book &b) {
                     b.storySeedId = StorySeed(StorySeed::Value::adventure);
                     b.fork = StoryFork{QStringLiteral("s"), QStringLiteral("旧书"), QString(), ForkMode::sequel, 0};
                 }),
                 QStringList({QStringLiteral("adventure"), QStringLiteral("sequel"), QStringLiteral("storyteller")}));
        QCOMPARE(finish([](Book &b) {
                     b.fork = StoryFork{QStringLiteral("s"), QStringLiteral("旧书"), QString(), ForkMode::ending, 0};
                 }),
                 QStringList{QStringLiteral("ending")});
        // The sum of the finishes above: 1 + 1 + 2 + 0 + 3 + 1 = 8. The stickers belong to the
        // child, so an unknown id has none.
        QCOMPARE(m_state->earnedFor(m_child).size(), 8);
        QVERIFY(m_state->earnedFor(QStringLiteral("someone else")).isEmpty());
    }

    void forkingMakesSequelsAndNewEndings()
    {
        BookPtr source = finishedWith(
            {QStringLiteral("从前，小兔出门了。"), QStringLiteral("它找到了一只船。"), QStringLiteral("它回家了。")});
        // Set after finishing, because a seed present earlier would have kept the source's text
        // from being polished.
        source->storySeedId = StorySeed(StorySeed::Value::mystery);
        source->isMini = true;

        TaskOutcome outcome;
        const std::optional<BookPtr> ending = runTaskFor(m_state->forkBook(source, ForkMode::ending,
                                                                           QStringLiteral("fork-1")),
                                                         &outcome);
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        // The optional tells that the task delivered, and the BookPtr inside it is the book. The
        // reference stays good as long as ending is in scope.
        const Book &e = **ending;
        QCOMPARE(e.id, QStringLiteral("fork-1"));
        QCOMPARE(e.life, BookLifecycle::draft);
        QCOMPARE(e.child, m_child);
        QVERIFY(e.isMini);
        QCOMPARE(e.pages.size(), 2);
        // A new ending drops the last page, so 3 - 1 = 2 pages are copied and counted in
        // prefixPages. The recap is the text of the last copied page.
        QCOMPARE(e.fork->prefixPages, 2);
        QCOMPARE(e.fork->recap, QStringLiteral("它找到了一只船。"));
        QCOMPARE(e.fork->sourceId, source->id);
        QCOMPARE(e.fork->title, QStringLiteral("月亮船"));
        QCOMPARE(e.prompt, std::optional<QString>(QStringLiteral("这一次，故事会怎么结束？")));
        QCOMPARE(e.storySeedId, source->storySeedId);
        QCOMPARE(e.partnerTheme, std::nullopt);
        QVERIFY(e.pages.at(0).id != e.pages.at(1).id);
        // The copied text is unchanged, so the narration and its timings still fit and are kept.
        // Revision, redraw count, recording and parent narration belong to the source's own past
        // and start over.
        for (int i = 0; i < 2; ++i) {
            const StoryPage &copy = e.pages.at(i);
            const StoryPage &original = source->pages.at(i);
            QVERIFY(copy.id.startsWith(QStringLiteral("page-")));
            QCOMPARE(copy.index, original.index);
            QCOMPARE(copy.text, original.text);
            QCOMPARE(copy.narr, original.narr);
            QCOMPARE(copy.tim, original.tim);
            QCOMPARE(copy.rev, 1);
            QCOMPARE(copy.redraw, 0);
            QCOMPARE(copy.recSec, 0);
            QCOMPARE(copy.rec, std::nullopt);
            QCOMPARE(copy.parentNarr, std::nullopt);
        }

        // A sequel takes over less than a new ending: no pages, and not the mini mark either,
        // although the source has it. Its recap comes from the source's last page.
        const std::optional<BookPtr> sequel = runTaskFor(
            m_state->forkBook(source, ForkMode::sequel, QStringLiteral("fork-2")));
        QVERIFY((*sequel)->pages.isEmpty());
        QVERIFY(!(*sequel)->isMini);
        QCOMPARE((*sequel)->fork->prefixPages, 0);
        QCOMPARE((*sequel)->fork->recap, QStringLiteral("它回家了。"));
        QCOMPARE((*sequel)->prompt, std::optional<QString>(QStringLiteral("后来又发生了什么？")));

        // The same key again replaces the earlier draft rather than adding one.
        const qsizetype count = m_state->books().size();
        // The key serves as the book's id, as fork-1 showed above, and so a repeated request meets
        // the draft it made before.
        runTaskFor(m_state->forkBook(source, ForkMode::sequel, QStringLiteral("fork-2")));
        QCOMPARE(m_state->books().size(), count);
    }

    void forkingRefusesWhatIsNotAFinishedBookOfTheActiveChild()
    {
        BookPtr draft = draftWith({QStringLiteral("小兔出门了。")});
        // Finished but without a page, so being finished is not enough for a fork.
        BookPtr empty = finishedWith({});
        BookPtr finished = finishedWith({QStringLiteral("小兔出门了。")});
        for (const BookPtr &book : {draft, empty}) {
            TaskOutcome outcome;
            runTaskFor(m_state->forkBook(book, ForkMode::sequel, QStringLiteral("k")), &outcome);
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->status(), 409);
            QCOMPARE(outcome.error->message(), QStringLiteral("请选一本已经讲完的绘本"));
        }
        // Another child active: the book is not the active child's.
        m_state->switchChild(m_state->addChild(QStringLiteral("豆豆"), AgeBucket::younger, QStringLiteral("🐰")).id);
        TaskOutcome outcome;
        // This book is finished and has a page, which leaves the changed active child as the
        // reason for the refusal.
        runTaskFor(m_state->forkBook(finished, ForkMode::sequel, QStringLiteral("k")), &outcome);
        // Had the fork gone through, error would be empty. The fallback of 0 then fails the
        // comparison instead of dereferencing nothing.
        QCOMPARE(outcome.error ? outcome.error->status() : 0, 409);
    }

    void parentEditsInDemonstrationMode()
    {
        BookPtr book = finishedWith({QStringLiteral("从前，小兔出门了。"), QStringLiteral("它回家了。")});
        const QString pageId = book->pages.first().id;

        // Spaces alone count as an empty title. Otherwise the trimmed text is what gets stored, so
        // the padded name below ends up as 星星船.
        TaskOutcome outcome = runTask(m_state->renameBook(book->id, QStringLiteral("   ")));
        QCOMPARE(outcome.error->status(), 422);
        QCOMPARE(outcome.error->message(), QStringLiteral("书名不能为空"));
        QVERIFY(runTask(m_state->renameBook(book->id, QStringLiteral("  星星船 "))).ok());
        QCOMPARE(book->title, QStringLiteral("星星船"));

        outcome = runTask(m_state->editPageText(book->id, pageId, QStringLiteral("\n")));
        QCOMPARE(outcome.error->message(), QStringLiteral("文字不能为空"));
        // The narration and its timings were made for the old words, so an edit has to drop both.
        QVERIFY(runTask(m_state->editPageText(book->id, pageId, QStringLiteral(" 小兔出门玩。 "))).ok());
        QCOMPARE(book->pages.first().text, QStringLiteral("小兔出门玩。"));
        QCOMPARE(book->pages.first().narr, std::nullopt);
        QVERIFY(book->pages.first().tim.isEmpty());

        // The result has two layers: the outer optional is filled when the task delivers, and the
        // inner one holds where the narration is kept, in this mode the given path itself.
        const auto stored = runTaskFor(m_state->saveParentNarration(book->id, pageId, QStringLiteral("/tmp/mine.wav")));
        QCOMPARE(*stored, std::optional<QString>(QStringLiteral("/tmp/mine.wav")));
        QCOMPARE(book->pages.first().parentNarr, std::optional<QString>(QStringLiteral("/tmp/mine.wav")));
        QVERIFY(runTask(m_state->removeParentNarration(book->id, pageId)).ok());
        QCOMPARE(book->pages.first().parentNarr, std::nullopt);

        // Created after the edits above, so their notifications are not counted. An unknown page
        // must pass without a signal, and a real removal gives exactly one.
        QSignalSpy notified(m_state, &AppState::notified);
        m_state->deleteRecording(book->id, QStringLiteral("no such page"));
        QCOMPARE(notified.count(), 0);
        QVERIFY(runTask(m_state->removeRecording(book->id, pageId)).ok());
        QCOMPARE(book->pages.first().rec, std::nullopt);
        QCOMPARE(book->pages.first().recSec, 0);
        QCOMPARE(notified.count(), 1);

        QCOMPARE(*runTaskFor(m_state->fetchParentBook(book->id)), book);
        QVERIFY(runTask(m_state->removeBook(book->id)).ok());
        QCOMPARE(m_state->bookById(book->id), BookPtr());
    }

    void seedsAndMiniBooks()
    {
        BookPtr draft = m_state->createDraft(true);
        QVERIFY(draft->id.startsWith(QStringLiteral("draft-")));
        QVERIFY(draft->isMini);
        QCOMPARE(draft->partnerTheme, std::optional<QString>(m_state->storyTheme().name()));
        const StorySeed seed(StorySeed::Value::kindness);
        // Choosing a seed does two things to the draft: it records the seed and makes the seed's
        // question the prompt.
        QVERIFY(runTask(m_state->selectStorySeed(draft, seed)).ok());
        QCOMPARE(draft->storySeedId, std::optional<StorySeed>(seed));
        QCOMPARE(draft->prompt, std::optional<QString>(seed.question()));
        // Demonstration drafts never get a revision, so never turn dirty.
        QVERIFY(!draft->draftSyncDirty);
        QCOMPARE(m_state->draftSaveFeedbackFor(draft->id),
                 std::optional<DraftSaveFeedback>({draft->id, DraftSync::kSavedLocal, false}));

        QVERIFY(runTask(m_state->expandMiniDraft(draft)).ok());
        QVERIFY(!draft->isMini);
        QSignalSpy notified(m_state, &AppState::notified);
        QVERIFY(runTask(m_state->expandMiniDraft(draft)).ok());  // no longer mini
        BookPtr finishedMini = finishedWith({QStringLiteral("从前。")});
        // Marked by hand, since finishedWith makes ordinary books.
        finishedMini->isMini = true;
        // Discards the signals of the calls above, so that the zero below speaks for the last call
        // alone.
        notified.clear();
        // For a finished book the task succeeds without effect: the mini mark stays and no signal
        // is sent.
        QVERIFY(runTask(m_state->expandMiniDraft(finishedMini)).ok());
        QVERIFY(finishedMini->isMini);
        QCOMPARE(notified.count(), 0);
    }

    void favouritesAreLocal()
    {
        BookPtr book = finishedWith({QStringLiteral("从前。")});
        // The mark is set on the shared book itself, so the pointer already held shows it at once.
        QVERIFY(runTask(m_state->setFavorite(book, true)).ok());
        QVERIFY(book->fav);
    }
};

PELLORIA_TEST(TestAppStateBooks)

}  // namespace tst_app_state_books

#include "tst_app_state_books.moc"
