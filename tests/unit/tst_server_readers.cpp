/*
 * Checks how JSON from the server is read into books, pages, children, shares and listening
 * sessions, and what a Book then works out from its own fields: the checkpoint of an unfinished
 * draft, its cover and the stage to resume at. Fixtures are written as JSON text and parsed by
 * obj(); serverBook() wraps a page list and further members into a whole record for bookFromApi().
 * Many cases settle which odd values fall back to a default and which end in JsonReadError. Each
 * test builds its own objects and shares only constants, so the tests do not depend on their
 * order.
 */
#include "data/models.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QTest>

namespace tst_server_readers {

namespace {

// A broken fixture aborts the run instead of throwing. Otherwise a typing slip in the JSON could
// pass for the failure that the JsonReadError tests expect.
QJsonObject obj(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        qFatal("bad fixture: %s", json.constData());
    return doc.object();
}

// Both arguments are raw JSON: pages is the whole array, and extra is one or more members without
// a leading comma, which is added here. With "[]" and "lifecycle":1 the record ends in
// "pages":[],"lifecycle":1}. The fraction of updatedAt has six digits on purpose, for the check of
// the time read from it.
QJsonObject serverBook(const QByteArray &pages, const QByteArray &extra = {})
{
    return obj(
        R"({"id":"b1","childId":"c1","createdAt":"2026-12-01T08:00:00Z","updatedAt":"2026-12-02T08:00:00.123456Z","pages":)"
        + pages + (extra.isEmpty() ? QByteArray() : "," + extra) + "}");
}

// Two committed pages and three that are not. p3 was rejected, so its text must not come back as
// pending; p4 has the text "true" for committed, which does not count as committed; p5 is a second
// candidate for the pending sentence, to show that p4 goes ahead of it.
const QByteArray kMixedPages =
    R"([)"
    R"({"id":"p1","index":1,"committed":true,"text":"\u4E00"},)"
    R"({"id":"p2","index":2,"committed":true,"text":"\u4E8C"},)"
    R"({"id":"p3","index":3,"committed":false,"moderationStatus":"rejected","childText":"\u574F\u8BDD"},)"
    R"({"id":"p4","index":3,"committed":"true","childText":"T","text":"\u6DA6\u8272\u7684T","fromIdea":true},)"
    R"({"id":"p5","index":4,"childText":"later"}])";

// Pages made here share the id "p" unless a test changes it, and leave the revision at its default
// of 1.
StoryPage page(int redraw = 0)
{
    StoryPage p;
    p.id = QStringLiteral("p");
    p.illustration = QStringLiteral("night-wash");
    p.redraw = redraw;
    return p;
}

}  // namespace

class TestServerReaders : public QObject
{
    Q_OBJECT
private slots:
    void committedPendingAndRejectedPages()
    {
        const BookPtr book = bookFromApi(serverBook(kMixedPages));
        QCOMPARE(book->pages.size(), 2);
        QCOMPARE(book->pages.at(1).id, QStringLiteral("p2"));
        // p4 carries both childText "T" and a polished text; the child's own words are the ones
        // kept, and the page's fromIdea flag comes along with them.
        QCOMPARE(book->pending, std::optional<QString>(QStringLiteral("T")));
        QVERIFY(book->pendingFromIdea);
        QCOMPARE(book->life, BookLifecycle::draft);
        QCOMPARE(book->title, QString());
        QVERIFY(!book->draftSyncDirty);
        // The six digits .123456 are cut to 123 milliseconds, which is as fine as QDateTime goes.
        QCOMPARE(book->updated, QDateTime(QDate(2026, 12, 2), QTime(8, 0, 0, 123), Qt::UTC));
    }

    // Uses the same pages as the test above, where p4 alone would give "T" with fromIdea true. The
    // checkpoint's "U" replaces the text and its false replaces the flag, so the two are never
    // mixed from different sources.
    void checkpointTextWinsOverPendingPage()
    {
        const BookPtr book = bookFromApi(serverBook(
            kMixedPages,
            R"("draftResume":{"revision":7,"step":"drawing","titles":["\u7532"],"pendingText":"U",)"
            R"("pendingConfirmation":true,"pendingFromIdea":false,"recordingId":"r1","recordingSeconds":3})"));
        QCOMPARE(book->pending, std::optional<QString>(QStringLiteral("U")));
        QVERIFY(!book->pendingFromIdea);
        QVERIFY(book->pendingConfirmation);
        QCOMPARE(book->draftSyncRevision, std::optional<int>(7));
        QCOMPARE(book->draftStep, std::optional<DraftStep>(DraftStep::drawing));
        QCOMPARE(book->draftTitles, QStringList{QStringLiteral("甲")});
        QCOMPARE(book->pendingVoiceAsset, std::optional<QString>(QStringLiteral("r1")));
        QCOMPARE(book->pendingSec, 3);
        // Fresh from the server counts as in step with it.
        QCOMPARE(book->resumeCheckpoint, std::optional<QString>(book->draftResumeText()));
        // The stored checkpoint is text, so it is parsed and compared as an object as well; the
        // order of keys then plays no part.
        QCOMPARE(QJsonDocument::fromJson(book->resumeCheckpoint->toUtf8()).object(), book->draftResume());
        // The revision is kept apart in draftSyncRevision. Were it part of the checkpoint, a new
        // revision alone would make an unchanged draft look different.
        QVERIFY(!book->draftResume().contains("revision"));
    }

    // With no childText the page's text serves as the pending sentence. A rejected page offers
    // neither, so the pending value stays unset and the idea flag false.
    void pendingFallsBackToPageText()
    {
        const BookPtr book = bookFromApi(serverBook(R"([{"id":"p1","index":1,"text":"only text"}])"));
        QVERIFY(book->pages.isEmpty());
        QCOMPARE(book->pending, std::optional<QString>(QStringLiteral("only text")));
        const BookPtr none = bookFromApi(
            serverBook(R"([{"id":"p1","index":1,"moderationStatus":"rejected","text":"x"}])"));
        QVERIFY(!none->pending);
        QVERIFY(!none->pendingFromIdea);
    }

    // Only the text "finished" leads away from draft in these rows. A missing key, an unknown word
    // and a value of the wrong type fall back to draft instead of failing the whole book.
    void lifecycle_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<BookLifecycle>("life");
        QTest::newRow("missing") << QByteArray() << BookLifecycle::draft;
        QTest::newRow("other text") << QByteArray(R"("lifecycle":"archived")") << BookLifecycle::draft;
        QTest::newRow("number") << QByteArray(R"("lifecycle":1)") << BookLifecycle::draft;
        QTest::newRow("finished") << QByteArray(R"("lifecycle":"finished")") << BookLifecycle::finished;
    }
    void lifecycle()
    {
        QFETCH(QByteArray, extra);
        QFETCH(BookLifecycle, life);
        QCOMPARE(bookFromApi(serverBook("[]", extra))->life, life);
    }

    void bookFields()
    {
        const BookPtr b = bookFromApi(serverBook(
            "[]",
            R"("title":"\u4E66","favorite":true,"isMini":1,)"
            R"("partnerTheme":"clouds","artStyle":"crayon","lastPrompt":"\u7136\u540E\uFF1F","storySeedId":"kindness",)"
            R"("fork":{"sourceId":"s","title":"t","mode":"ending","prefixPages":3,"pages":["a","R"]},)"
            R"("usedIdeaCard":true,"coverUrl":"https:\/\/cdn.example.com/media/c1","author":"\u6735\u6735","copiedFromDraftId":"d0")"));
        QCOMPARE(b->title, QStringLiteral("书"));
        QVERIFY(b->fav);
        QVERIFY(!b->isMini);  // only the literal true counts
        QCOMPARE(b->artStyle, ArtStyle::crayon);
        QCOMPARE(b->prompt, std::optional<QString>(QStringLiteral("然后？")));
        QCOMPARE(b->storySeedId, std::optional(StorySeed(StorySeed::Value::kindness)));
        // The recap is the text "R", the last entry of the fork's pages, and not "a". The test of
        // b->fork comes first in the chain because the members are read through the optional.
        QVERIFY(b->fork && b->fork->mode == ForkMode::ending && b->fork->recap == QStringLiteral("R"));
        QVERIFY(b->idea);
        // The book has no pages, so this address can only come from coverUrl.
        QCOMPARE(b->coverAsset(), QStringLiteral("https://cdn.example.com/media/c1"));
        QCOMPARE(b->copiedFromDraftId, std::optional<QString>(QStringLiteral("d0")));
    }

    // Each row spoils one thing in an otherwise complete record, so the exception can be put down
    // to that one fault. A new row should keep to this, or it may pass for another reason.
    void bookFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("pages not a list") << QByteArray(
            R"({"id":"b","childId":"c","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","pages":{}})");
        QTest::newRow("no childId") << QByteArray(
            R"({"id":"b","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","pages":[]})");
        QTest::newRow("bad createdAt") << QByteArray(
            R"({"id":"b","childId":"c","createdAt":"soon","updatedAt":"2026-01-01T00:00:00Z","pages":[]})");
        QTest::newRow("checkpoint not object") << QByteArray(
            R"({"id":"b","childId":"c","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","pages":[],"draftResume":[]})");
        // A committed page must have an index. The pages of a book are read along with it, so one
        // bad page fails the whole book.
        QTest::newRow("committed page without index") << QByteArray(
            R"({"id":"b","childId":"c","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","pages":[{"id":"p","committed":true}]})");
        // Text in favorite is an error, while the number 1 in isMini above just reads as false:
        // the two flags are not read by the same rule.
        QTest::newRow("favorite as text") << QByteArray(
            R"({"id":"b","childId":"c","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","pages":[],"favorite":"yes"})");
    }
    void bookFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)bookFromApi(obj(json)));
    }

    // Milliseconds become whole seconds, halves going away from zero: 2500 gives 3 and -2500 gives
    // -3, while 2499 gives 2.
    void recordingSecondsRound_data()
    {
        QTest::addColumn<QJsonValue>("ms");
        QTest::addColumn<int>("sec");
        QTest::newRow("half up") << QJsonValue(2500) << 3;
        QTest::newRow("just below half") << QJsonValue(2499) << 2;
        QTest::newRow("1.5 s") << QJsonValue(1500) << 2;
        // Must be rounded in one step. Rounding 499.9 to 500 ms first and then to seconds would
        // give 1 instead of 0.
        QTest::newRow("fraction of ms") << QJsonValue(499.9) << 0;
        QTest::newRow("negative half") << QJsonValue(-2500) << -3;
        QTest::newRow("missing") << QJsonValue() << 0;
        // The value lies far outside the range of int, where a plain conversion is undefined in
        // C++, so the result is held at the largest int.
        QTest::newRow("huge") << QJsonValue(1e300) << std::numeric_limits<int>::max();
    }
    void recordingSecondsRound()
    {
        QFETCH(QJsonValue, ms);
        QFETCH(int, sec);
        QJsonObject o{{"id", "p"}, {"index", 1}};
        if (!ms.isUndefined())
            o.insert("recordingDurationMs", ms);
        QCOMPARE(pageFromApi(o).recSec, sec);
    }

    // The first page names few fields, to show the defaults: the stock illustration, revision 1,
    // no redraws and empty text. The second fills most of them in, to show that given values
    // replace the defaults.
    void pageDefaultsAndRecording()
    {
        const StoryPage p = pageFromApi(obj(
            R"({"id":"p","index":2,"hasRecording":true,)"
            R"("nextIdeas":[{"emoji":1,"title":"x"},{"emoji":"\uD83D\uDC3B","title":"\u5C0F\u718A"}],"characterTimings":[0,100]})"));
        QCOMPARE(p.illustration, QStringLiteral("night-wash"));
        // hasRecording without an address still yields a recording, marked "remote", and leaves
        // recUrl unset.
        QCOMPARE(p.rec, std::optional<QString>(QStringLiteral("remote")));
        QVERIFY(!p.recUrl);
        QCOMPARE(p.rev, 1);
        QCOMPARE(p.redraw, 0);
        QCOMPARE(p.text, QString());
        // The first idea has a number for its emoji and is left out without failing the page; the
        // second one, being well formed, stays.
        QCOMPARE(p.nextIdeas, (QList<StoryIdea>{{QStringLiteral("🐻"), QStringLiteral("小熊")}}));
        QCOMPARE(p.tim, (QList<int>{0, 100}));
        QVERIFY(!p.note);
        const StoryPage full = pageFromApi(obj(
            R"({"id":"p","index":2,"text":"t","illustrationUrl":"forest",)"
            R"("childText":"c","rawTranscript":"r","fromIdea":true,"hasRecording":false,"recordingUrl":"https:\/\/x.example/r",)"
            R"("imageRevision":4,"redrawCount":1,"narrationUrl":"https:\/\/x.example/n","parentNarrationUrl":"https:\/\/x.example/pn"})"));
        // hasRecording decides: this page does carry a recordingUrl, but with the flag false it
        // has no recording.
        QVERIFY(!full.rec);
        QCOMPARE(full.rev, 4);
        QCOMPARE(full.child, std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(full.raw, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(full.parentNarr, std::optional<QString>(QStringLiteral("https://x.example/pn")));
        // A revision must be a whole number; 1.5 is refused, not cut down to 1.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)pageFromApi(obj(R"({"id":"p","index":1,"imageRevision":1.5})")));
    }

    void childReader()
    {
        // The three endings stand for no bucket, an unknown one and null. Each but the empty one
        // starts with its own comma, as it is put straight behind the avatar before the closing
        // brace.
        for (const char *bucket : {"", R"(,"ageBucket":"teen")", R"(,"ageBucket":null)"}) {
            const Child c = childFromApi(
                obj(QByteArray(R"({"id":"c","nickname":"n","avatar":"\uD83D\uDC30")") + bucket + "}"));
            QCOMPARE(c.age, AgeBucket::younger);
            QVERIFY(!c.years);
        }
        QCOMPARE(childFromApi(obj(R"({"id":"c","nickname":"n","avatar":"\uD83D\uDC30","ageBucket":"older"})")).age,
                 AgeBucket::older);
        // Unlike the age bucket, the avatar has no default, so a child without one is refused.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)childFromApi(obj(R"({"id":"c","nickname":"n"})")));
    }

    void shareAndListenSession()
    {
        const ShareItem s = ShareItem::fromApi(
            obj(R"({"id":"s","url":"https:\/\/x.example/s","hideName":"true",)"
                R"("createdAt":"2026-12-01T00:00:00Z","expiresAt":"2026-12-08T00:00:00Z"})"));
        // The text "true" is not the literal true, so the name is not hidden.
        QVERIFY(!s.hideName);
        QCOMPARE(s.expiresAt, QDateTime(QDate(2026, 12, 8), QTime(0, 0), Qt::UTC));
        // An unreadable time fails the share, even with the other time in order.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ShareItem::fromApi(
                                                    obj(R"({"id":"s","url":"u",)"
                                                        R"("createdAt":"never","expiresAt":"2026-12-08T00:00:00Z"})")));

        const ListenSession l = ListenSession::fromApi(obj(R"({"id":"l","stories":2,"chapters":3})"));
        QCOMPARE(l.partnerTheme, QStringLiteral("bedtime"));
        QCOMPARE(l.chapters, 3);
        // The counts must be numbers: "2" as text is refused, not converted, while the missing
        // theme above simply becomes "bedtime".
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 (void)ListenSession::fromApi(obj(R"({"id":"l","stories":"2","chapters":3})")));
    }

    void checkpointKeys()
    {
        Book b;
        b.pages = {page(), page()};
        b.draftTitles = {};
        // The smallest checkpoint: the page count and the titles are written even when there are
        // no titles, while a step, title or sentence that is not set leaves no key.
        QCOMPARE(b.draftResume(), (QJsonObject{{"pageCount", 2}, {"titles", QJsonArray()}}));
        b.draftStep = DraftStep::revealed;
        b.pendingTitle = QStringLiteral("名");
        b.pending = QStringLiteral("下一句");
        b.pendingSec = 4;
        // Once there is a pending sentence, its two flags are written although both are false. The
        // recording's length is there without a recordingId, which appears only when the asset is
        // set below.
        QCOMPARE(b.draftResume(), (QJsonObject{{"pageCount", 2},
                                               {"step", "revealed"},
                                               {"titles", QJsonArray()},
                                               {"pendingTitle", "名"},
                                               {"pendingText", "下一句"},
                                               {"pendingConfirmation", false},
                                               {"pendingFromIdea", false},
                                               {"recordingSeconds", 4}}));
        b.pendingVoiceAsset = QStringLiteral("r9");
        QCOMPARE(b.draftResume().value("recordingId").toString(), QStringLiteral("r9"));
        b.pages[1].rev = 3;
        b.pages[1].id = QStringLiteral("p2");
        // One entry per page in book order, pairing the id with the picture's revision; the
        // untouched first page reports the default 1.
        QCOMPARE(b.draftPageVersions(), (QJsonArray{QJsonObject{{"id", "p"}, {"imageRevision", 1}},
                                                    QJsonObject{{"id", "p2"}, {"imageRevision", 3}}}));
    }

    // The source differs from a fresh book in both kinds of fields. What belongs to the book
    // itself (id, title, favourite) must stay with the target, while the draft's progress moves
    // over, including the mark that it still has to be synced and the last checkpoint.
    void copyDraftResumeTakesOnlyResumeFields()
    {
        Book from;
        from.id = QStringLiteral("other");
        from.title = QStringLiteral("别的");
        from.draftStep = DraftStep::naming;
        from.draftTitles = {QStringLiteral("甲")};
        from.pendingTitle = QStringLiteral("甲");
        from.pending = QStringLiteral("p");
        from.pendingConfirmation = true;
        from.pendingFromIdea = true;
        from.pendingVoiceAsset = QStringLiteral("r");
        from.pendingSec = 5;
        from.draftSyncDirty = true;
        from.resumeCheckpoint = QStringLiteral("{}");
        from.fav = true;
        Book to;
        to.id = QStringLiteral("mine");
        to.copyDraftResume(from);
        QCOMPARE(to.id, QStringLiteral("mine"));
        QVERIFY(to.title.isEmpty() && !to.fav);
        QCOMPARE(to.draftStep, from.draftStep);
        QCOMPARE(to.draftTitles, from.draftTitles);
        QCOMPARE(to.pending, from.pending);
        QVERIFY(to.pendingConfirmation && to.pendingFromIdea && to.draftSyncDirty);
        QCOMPARE(to.pendingSec, 5);
        QCOMPARE(to.resumeCheckpoint, from.resumeCheckpoint);
    }

    // Builds up from the weakest source to the strongest: with nothing set the stock picture is
    // used, a page's illustration replaces it, and a cover of its own beats both.
    void coverAsset()
    {
        Book b;
        QCOMPARE(b.coverAsset(), QStringLiteral("night-wash"));
        b.pages = {page()};
        b.pages[0].illustration = QStringLiteral("https://x.example/1");
        QCOMPARE(b.coverAsset(), QStringLiteral("https://x.example/1"));
        b.cover = QStringLiteral("rabbit-ladder");
        QCOMPARE(b.coverAsset(), QStringLiteral("rabbit-ladder"));
    }

    // Each row gives the columns in the order declared here. Several come in pairs that differ by
    // a single page or redraw, to pin the exact limit at which the stage changes.
    void resumeStage_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("mini");
        QTest::addColumn<int>("fork");  // -1 none, 0 sequel, else ending with that prefix
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("pending");  // "", "confirm", "draw"
        QTest::addColumn<bool>("pendingTitle");
        QTest::addColumn<int>("lastRedraw");
        QTest::addColumn<DraftResumeStage>("stage");
        using S = DraftResumeStage;
        // A title waiting on a book of four pages goes first, ahead of the sentence still to be
        // drawn. With three pages, in the next row, the title is passed over and that sentence
        // decides.
        QTest::newRow("title pending, can finish") << 4 << false << -1 << "naming"
                                                   << "draw" << true << 0 << S::completionRetry;
        QTest::newRow("title pending, too short") << 3 << false << -1 << ""
                                                  << "draw" << true << 0 << S::drawing;
        // A pending sentence outranks the saved step: the step says revealed, but the child still
        // has to confirm the words.
        QTest::newRow("pending to confirm") << 1 << false << -1 << "revealed"
                                            << "confirm" << false << 0 << S::confirming;
        QTest::newRow("naming, can finish") << 4 << false << -1 << "naming"
                                            << "" << false << 0 << S::naming;
        // One page short of the four an ordinary book needs, so the saved naming step is not taken
        // up and the draft is simply ready.
        QTest::newRow("naming, too short") << 3 << false << -1 << "naming"
                                           << "" << false << 0 << S::ready;
        QTest::newRow("review, two pages") << 2 << false << -1 << "review"
                                           << "" << false << 0 << S::review;
        QTest::newRow("review, one page") << 1 << false << -1 << "review"
                                          << "" << false << 0 << S::ready;
        QTest::newRow("redraw allowed") << 2 << false << -1 << "redraw"
                                        << "" << false << 1 << S::redraw;
        // The last page may be redrawn twice: a count of 1 in the row above still allows it, a
        // count of 2 does not.
        QTest::newRow("redraw used up") << 2 << false << -1 << "redraw"
                                        << "" << false << 2 << S::ready;
        QTest::newRow("redraw without pages") << 0 << false << -1 << "redraw"
                                              << "" << false << 0 << S::ready;
        QTest::newRow("revealed") << 3 << false << -1 << "revealed"
                                  << "" << false << 0 << S::revealed;
        // A mini book is full at two pages, so its ideas step moves on to naming; with one page,
        // below, it stays at ideas.
        QTest::newRow("mini two pages ideas") << 2 << true << -1 << "ideas"
                                              << "" << false << 0 << S::naming;
        QTest::newRow("mini one page ideas") << 1 << true << -1 << "ideas"
                                             << "" << false << 0 << S::ideas;
        // An ordinary book is full at eight pages, where further ideas have no room. The safe step
        // in the next row is kept even then.
        QTest::newRow("ideas at eight") << 8 << false << -1 << "ideas"
                                        << "" << false << 0 << S::naming;
        QTest::newRow("safe") << 8 << false << -1 << "safe"
                              << "" << false << 0 << S::safe;
        QTest::newRow("no step, room left") << 7 << false << -1 << ""
                                            << "" << false << 0 << S::ready;
        // All five pages were taken over from the source, 5 - 5 = 0 new ones, so the saved step
        // has no page of this draft to show.
        QTest::newRow("ending fork, nothing new") << 5 << false << 5 << "revealed"
                                                  << "" << false << 0 << S::ready;
        // 6 - 5 = 1 new page is enough to name an ending, where an ordinary book needs four.
        QTest::newRow("ending fork, one new page") << 6 << false << 5 << "naming"
                                                   << "" << false << 0 << S::naming;
        // The redraw count is 0, so the limit is not what stops it: the last page is one of the
        // five taken over, and those are not redrawn.
        QTest::newRow("ending fork redraw of taken page") << 5 << false << 5 << "redraw"
                                                          << "" << false << 0 << S::ready;
        // A sequel takes over no pages, so it is held to the same four as an ordinary book.
        QTest::newRow("sequel needs four") << 3 << false << 0 << "naming"
                                           << "" << false << 0 << S::ready;
    }
    void resumeStage()
    {
        QFETCH(int, pages);
        QFETCH(bool, mini);
        QFETCH(int, fork);
        QFETCH(QString, step);
        QFETCH(QString, pending);
        QFETCH(bool, pendingTitle);
        QFETCH(int, lastRedraw);
        QFETCH(DraftResumeStage, stage);
        Book b;
        // Only the last page gets the row's redraw count, as that is the page a redraw would be
        // for. With no pages the loop does nothing and the count has no effect.
        for (int i = 0; i < pages; ++i)
            b.pages.append(page(i == pages - 1 ? lastRedraw : 0));
        b.isMini = mini;
        // The one number picks the mode and is also the prefix: 5 makes an ending with five pages
        // taken over, 0 a sequel with none, and -1 leaves the book without a fork.
        if (fork >= 0)
            b.fork = StoryFork{
                QStringLiteral("s"), QStringLiteral("t"), {}, fork == 0 ? ForkMode::sequel : ForkMode::ending, fork};
        if (!step.isEmpty())
            b.draftStep = enumFromName<DraftStep>(step);
        // Both "draw" and "confirm" set the same sentence; they differ only in whether it still
        // waits for the child's yes.
        if (!pending.isEmpty()) {
            b.pending = QStringLiteral("句子");
            b.pendingConfirmation = pending == QLatin1String("confirm");
        }
        if (pendingTitle)
            b.pendingTitle = QStringLiteral("名");
        // The names are compared instead of the values, so a failing row prints the two stages in
        // words.
        QCOMPARE(enumName(b.resumeStage()), enumName(stage));
    }
};

PELLORIA_GUILESS_TEST(TestServerReaders)

}  // namespace tst_server_readers

#include "tst_server_readers.moc"
