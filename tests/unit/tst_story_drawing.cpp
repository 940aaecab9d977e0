// Drawing a page with its watchdog, revealing and narrating it, redrawing,
// looking back, moving on, and naming and finishing the book.
#include "story/story_controller.h"

#include "story_session_fixture.h"

#include "story/remote_story_backend.h"
#include "test_runner.h"

#include <QTest>

namespace tst_story_drawing {

namespace {

// Follows a page from a confirmed answer to a finished book. The drawing() helper takes the
// controller through begin(), toConfirm() and confirmTranscript() until the scripted backend holds
// an open request; answerDrawing() then delivers the outcome and settle() lets the queued steps
// run. Several tests start on a restored page instead, with the draft step set to revealed before
// begin(true). Time limits pass by advancing the fixture's clock, and results are read from the
// controller, the draft and what the backend and narrator recorded.
PageOutcome drawn(const QString &id, const QString &text, const QString &comment = QString())
{
    return ScriptedStoryBackend::donePage(id, text, comment);
}

}  // namespace

class TestStoryDrawing : public QObject
{
    Q_OBJECT

private:
    // An older child's confirmed answer, drawing under way.
    static StorySessionController &drawing(StorySessionFixture &f,
                                           const QString &answer = QStringLiteral("小兔飞上了月亮。"))
    {
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        c.toConfirm(answer, std::nullopt, false, true);
        c.confirmTranscript();
        // Lets the steps between confirming and the backend's request run, so that callers find
        // the request waiting for its answer.
        f.settle();
        return c;
    }

private slots:
    // The page keeps two texts: the backend's, trimmed of its outer spaces and later read aloud,
    // and the child's confirmed answer in child.
    void drawnPageIsAddedRevealedAndNarrated()
    {
        StorySessionFixture f;
        auto &c = drawing(f);
        QCOMPARE(c.phase(), StoryPhase::drawing);
        QCOMPARE(f.backend.drawn.size(), 1);
        QCOMPARE(f.backend.drawn.first().pageNumber, 1);
        QCOMPARE(f.backend.drawn.first().text, QStringLiteral("小兔飞上了月亮。"));

        f.backend.answerDrawing(drawn(QStringLiteral("p1"), QStringLiteral(" 小兔飞呀飞。 "), QStringLiteral("哇！")));
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::revealed);
        QCOMPARE(c.prompt(), QStringLiteral("哇！"));
        QCOMPARE(c.revealCount(), 1);
        QCOMPARE(f.draft->pages.size(), 1);
        const StoryPage &page = f.draft->pages.first();
        QCOMPARE(page.text, QStringLiteral("小兔飞呀飞。"));
        QCOMPARE(page.child, std::optional(QStringLiteral("小兔飞上了月亮。")));
        QCOMPARE(page.index, 1);
        QCOMPARE(f.draft->cover, std::optional(page.illustration));
        QVERIFY(!f.draft->pending);
        // The draft already stores the question for the next page, while the controller's own
        // prompt shows the comment on this one.
        QCOMPARE(f.draft->prompt, std::optional(QStringLiteral("后来呢？")));
        QCOMPARE(f.draft->draftStep, std::optional(DraftStep::revealed));

        // The page is read 520 ms after the reveal, then the comment.
        const int before = int(f.narrator.spoken.size());
        f.clock->advance(519);
        QCOMPARE(int(f.narrator.spoken.size()), before);
        f.clock->advance(1);
        QCOMPARE(f.narrator.spoken.mid(before), (QStringList{QStringLiteral("小兔飞呀飞。"), QStringLiteral("哇！")}));
    }

    // The waits add up: 14.5 s is not yet slow, 15 s is, and 45 s still counts as drawing.
    // Advancing by limit - 45000 then brings the total to exactly the limit, and failure must come
    // within the 5.5 s after it.
    void watchdogGivesUpAtTheBackendsLimit()
    {
        StorySessionFixture f;
        auto &c = drawing(f);
        f.clock->advance(14500);
        QVERIFY(!c.drawSlow());
        f.clock->advance(500);
        QVERIFY(c.drawSlow());
        // The backend may still deliver a picture after 45 s (job polling and
        // the picture's own wait): the session waits as long.
        f.clock->advance(30000);
        QCOMPARE(c.phase(), StoryPhase::drawing);
        // Summed from the backend's own constants, so the test moves with them. The sum must stay
        // above 45 s, or the subtraction below would not move the clock forward.
        const qint64 limit = RemoteStoryBackend::kPollLimitMs + RemoteStoryBackend::kPollIntervalMs
                             + RemoteStoryBackend::kPictureWaitMs;
        f.clock->advance(limit - 45000);
        QCOMPARE(c.phase(), StoryPhase::drawing);
        f.clock->advance(5500);
        QCOMPARE(c.phase(), StoryPhase::failed);
        QCOMPARE(c.prompt(), QStringLiteral("画笔没墨水了，我们再试一次。"));
        // The picture arriving late changes nothing; the answer stays for recover().
        f.backend.answerDrawing(drawn(QStringLiteral("p1"), QStringLiteral("晚了。")));
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::failed);
        QVERIFY(f.draft->pages.isEmpty());
        QVERIFY(f.draft->pending.has_value());
        // The kept answer is enough to start over: recover() goes back to drawing with the slow
        // flag cleared.
        c.recover();
        QCOMPARE(c.phase(), StoryPhase::drawing);
        QVERIFY(!c.drawSlow());
    }

    // Of the three outcomes only a refusal drops the pending answer, and its prompt is the text
    // the backend sent. Offline or failed, the answer stays so that it can be tried again.
    void drawingOutcomes_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("network");
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("pendingKept");
        QTest::newRow("refused") << true << false << StoryPhase::safe << QStringLiteral("换个方向吧。") << false;
        QTest::newRow("offline") << false << true << StoryPhase::network
                                 << QStringLiteral("网络断开了，你的话已经留好了。") << true;
        QTest::newRow("failed") << false << false << StoryPhase::failed
                                << QStringLiteral("画笔没墨水了，我们再试一次。") << true;
    }

    void drawingOutcomes()
    {
        QFETCH(bool, rejected);
        QFETCH(bool, network);
        StorySessionFixture f;
        drawing(f);
        if (rejected)
            f.backend.answerDrawing(PageRejected{QStringLiteral("换个方向吧。")});
        else
            f.backend.answerDrawing(PageFailed{network});
        f.settle();
        QTEST(f.controller->phase(), "phase");
        QTEST(f.controller->prompt(), "prompt");
        QTEST(f.draft->pending.has_value(), "pendingKept");
    }

    void redrawingALaterPageKeepsTheCover()
    {
        StorySessionFixture f(AgeBucket::younger);
        f.addPages(2);
        f.draft->pages[0].illustration = QStringLiteral("https://pictures.example/p1.png");
        f.draft->cover = QStringLiteral("https://pictures.example/p1.png");
        // With this step stored, begin(true) returns to the last page, so the redraw applies to
        // page 2 and not to the page that gave the cover.
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        c.requestRedraw();  // a younger child redraws at once
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::drawing);
        QVERIFY(c.redrawing());
        // No comment comes with the picture, so the prompt falls back to the controller's own
        // line.
        f.backend.answerDrawing(drawn(QStringLiteral("p2"), QString()));
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::revealed);
        QCOMPARE(c.prompt(), QStringLiteral("画好了！这张怎么样？"));
        QCOMPARE(f.draft->pages.at(1).redraw, 1);
        QCOMPARE(f.draft->pages.at(1).illustration, QStringLiteral("https://pictures.example/p2.png"));
        QCOMPARE(f.draft->cover, std::optional(QStringLiteral("https://pictures.example/p1.png")));
    }

    // The stored cover differs from the page's picture by the ?v=1 query, so a plain string
    // comparison would not match them. The cover must still move to the new picture.
    void coverFollowsARedrawnFirstPage()
    {
        StorySessionFixture f(AgeBucket::younger);
        f.addPages(1);
        f.draft->pages[0].illustration = QStringLiteral("https://pictures.example/old.png");
        f.draft->cover = QStringLiteral("https://pictures.example/old.png?v=1");
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        c.requestRedraw();
        f.settle();
        f.backend.answerDrawing(drawn(QStringLiteral("p1"), QString()));
        f.settle();
        QCOMPARE(f.draft->cover, std::optional(QStringLiteral("https://pictures.example/p1.png")));
    }

    void twoRedrawsAreTheMost()
    {
        StorySessionFixture f(AgeBucket::younger);
        f.addPages(1);
        // The count is already at the limit, so neither requestRedraw() nor redrawDirect() with a
        // note leaves revealed or reaches the backend.
        f.draft->pages[0].redraw = 2;
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        c.requestRedraw();
        c.redrawDirect(QStringLiteral("画大一点"));
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::revealed);
        QVERIFY(f.backend.redrawNotes.isEmpty());
    }

    void spokenChangeRequestIsCutTo60()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(1);
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        // Ten characters more than a redraw note may hold, so the cut at 60 shows in what the
        // backend receives.
        f.backend.transcripts = {Transcript(QString(70, QChar(0x7EA2)), 0.9)};
        RunningTask starting(c.redrawWithVoice());
        QVERIFY(starting.wait(1000));
        QCOMPARE(c.phase(), StoryPhase::listening);
        QVERIFY(c.voiceRedraw());
        // The stop is started first and the clock moved while it is under way, because real
        // waiting does not advance the fixture's clock.
        RunningTask stopping(c.stopRecording(true));
        f.clock->advance(300);
        QVERIFY(stopping.wait(1000));
        f.settle();
        QVERIFY(f.backend.transcribed.first().options.forRedrawNote);
        QCOMPARE(f.backend.transcribed.first().pageIndex, 1);
        // The shortened note went to the backend without a confirmTranscript() call, unlike the
        // answer in drawing().
        QCOMPARE(f.backend.redrawNotes, QStringList{QString(60, QChar(0x7EA2))});
        QCOMPARE(c.phase(), StoryPhase::drawing);
    }

    // The last page is on show, so looking back opens the one before it: 3 pages give index 3 - 2
    // = 1. The prompt counts from one and so says page 2, while index 0 has a wording of its own.
    void reviewShowsThePageBefore_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("three pages") << 3 << 1 << QStringLiteral("这是你讲的第 2 页。");
        QTest::newRow("two pages") << 2 << 0 << QStringLiteral("这是你讲的第一页。");
    }

    void reviewShowsThePageBefore()
    {
        QFETCH(int, pages);
        StorySessionFixture f;
        f.addPages(pages);
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        c.openReview();
        QCOMPARE(c.phase(), StoryPhase::review);
        QTEST(c.reviewIndex(), "index");
        QTEST(c.prompt(), "prompt");
        c.closeReview();
        QCOMPARE(c.phase(), StoryPhase::revealed);
        QCOMPARE(c.prompt(), QStringLiteral("我们回到这一页。"));
    }

    void nextPageOfASeededStoryUsesTheSuggestedQuestion()
    {
        StorySessionFixture f;
        f.coachDone();
        f.draft->storySeedId = StorySeed(StorySeed::Value::funny);
        f.addPages(6);
        // Differs from the question expected at the end, so that one can only have been written
        // while page 7 was drawn or nextPage() ran.
        f.draft->prompt = QStringLiteral("然后呢？");
        auto &c = drawing(f, QStringLiteral("第七页。"));
        f.backend.answerDrawing(drawn(QStringLiteral("p7"), QStringLiteral("第七页。")));
        f.settle();
        // Six pages and the one just drawn make 7, where the wrap page comes next in a normal
        // book.
        QVERIFY(c.isWrapPageNext());
        QVERIFY(runTask(c.nextPage()).ok());
        QCOMPARE(c.phase(), StoryPhase::ready);
        QCOMPARE(f.draft->prompt, std::optional(QStringLiteral("后来呢？")));
    }

    void titleSuggestionsAreCleaned()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(4);
        // The second title equals the first once its spaces are trimmed, and is dropped. The third
        // has 18 characters and is cut to 16, ending in 六 instead of 八.
        f.backend.titleList = {QStringLiteral("月亮船"), QStringLiteral("  月亮船 "),
                               QStringLiteral("一二三四五六七八九十一二三四五六七八")};
        auto &c = f.makeController();
        c.begin(false);
        c.finishStory();
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::naming);
        QCOMPARE(c.titleOptions(),
                 (QStringList{QStringLiteral("月亮船"), QStringLiteral("一二三四五六七八九十一二三四五六")}));
        QCOMPARE(f.draft->draftTitles, c.titleOptions());
        // The spoken numbers follow the cleaned list: the third suggestion is read out as the
        // second name.
        QVERIFY(f.narrator.spoken.contains(QStringLiteral("第一个名字，月亮船。")));
        QVERIFY(f.narrator.spoken.contains(QStringLiteral("第二个名字，一二三四五六七八九十一二三四五六。")));
    }

    // Finishing has to show in two places: a single exit carries the book's id, and the
    // application state holds the same book as finished.
    void choosingATitleFinishesTheBook()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(4);
        auto &c = f.makeController();
        c.begin(false);
        c.finishStory();
        f.settle();
        QVERIFY(runTask(c.chooseTitle(QStringLiteral("月亮船"))).ok());
        QCOMPARE(f.exits.size(), 1);
        const auto *finished = std::get_if<ExitFinished>(&f.exits.first());
        // get_if gives null for another kind of exit; QVERIFY then leaves the test before the
        // pointer is used.
        QVERIFY(finished);
        QCOMPARE(finished->bookId, f.draft->id);
        QCOMPARE(f.app->bookById(f.draft->id)->life, BookLifecycle::finished);
    }
};

PELLORIA_TEST(TestStoryDrawing)

}  // namespace tst_story_drawing

#include "tst_story_drawing.moc"
