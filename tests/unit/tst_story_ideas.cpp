// Idea cards by age and draft, picking a card, refused cards, and story seeds.
#include "story/story_controller.h"

#include "story_session_fixture.h"
#include "test_runner.h"

#include <QTest>

namespace tst_story_ideas {

namespace {

// Covers how the idea cards open, what picking one does, and the story seeds offered while the
// coaching is not done. Cards appear from a restored ideas step, a call to toIdeas() or the idle
// timer, and their titles are compared as an ordered list. A pick takes a younger child straight
// to drawing, while for an older child it becomes the prefix of a recording. Refused cards are
// left out afterwards, with the backend's list as the next source.
QStringList titles(const QList<StoryIdea> &cards)
{
    QStringList out;
    for (const StoryIdea &card : cards)
        out.append(card.title);
    return out;
}

}  // namespace

class TestStoryIdeas : public QObject
{
    Q_OBJECT

private slots:
    void youngerFirstPagePickDrawsAtOnce()
    {
        StorySessionFixture f(AgeBucket::younger);
        f.coachDone();
        f.draft->draftStep = DraftStep::ideas;
        auto &c = f.makeController();
        c.begin(true);
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::ideas);
        QVERIFY(!c.showStorySeeds());  // the coaching is done: seeds are not offered again
        QVERIFY(c.showPictureIdeas());
        QCOMPARE(titles(c.ideaCards()), (QStringList{QStringLiteral("小兔"), QStringLiteral("小熊")}));
        // Younger children hear the cards read out.
        QVERIFY(f.narrator.spoken.contains(QStringLiteral("是要小兔吗？")));
        QVERIFY(f.narrator.spoken.contains(QStringLiteral("还是小熊呢？")));
        c.pickIdea(QStringLiteral("小兔"));
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::drawing);
        // The card's title is built into a full sentence, and that sentence is what gets drawn.
        QCOMPARE(f.backend.drawn.first().text, QStringLiteral("故事的主角是小兔。"));
        QVERIFY(f.draft->pendingFromIdea);
        QVERIFY(f.draft->idea);
        QCOMPARE(f.backend.ideasUsed, 1);
    }

    void olderPickBecomesTheHintOfATake()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(1);
        auto &c = f.makeController();
        c.begin(false);
        f.clock->advance(8000);  // the idle timer opens the cards
        QCOMPARE(c.phase(), StoryPhase::ideas);
        QCOMPARE(titles(c.ideaCards()),
                 (QStringList{QStringLiteral("坐火箭"), QStringLiteral("请鲸鱼帮忙"), QStringLiteral("坐热气球")}));
        c.pickIdea(QStringLiteral("请鲸鱼帮忙"));
        // Recording may start only after the pick has returned, so the test runs the real event
        // loop for up to a second.
        QVERIFY(QTest::qWaitFor([&] { return c.phase() == StoryPhase::listening; }, 1000));
        QCOMPARE(c.ideaPrefix(), std::optional(QStringLiteral("请鲸鱼帮忙")));
        QVERIFY(f.backend.drawn.isEmpty());
    }

    // Each refusal takes out one card. After 小兔 only 小熊 is left, and after 小熊 the backend is
    // asked, once and for page 1. Its three cards are cut to two, so 小鸟 is not shown.
    void refusedCardIsNeverOfferedAgain()
    {
        StorySessionFixture f(AgeBucket::younger, true);
        f.coachDone();
        f.backend.ideaList = {{QStringLiteral("🐱"), QStringLiteral("小猫")},
                              {QStringLiteral("🐶"), QStringLiteral("小狗")},
                              {QStringLiteral("🐦"), QStringLiteral("小鸟")}};
        auto &c = f.makeController();
        c.begin(false);
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::ideas);
        c.pickIdea(QStringLiteral("小兔"));
        f.settle();
        f.backend.answerDrawing(PageRejected{QStringLiteral("换一个吧。")});
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::safe);
        QCOMPARE(titles(c.ideaCards()), QStringList{QStringLiteral("小熊")});

        c.toIdeas();
        c.pickIdea(QStringLiteral("小熊"));
        f.settle();
        f.backend.answerDrawing(PageRejected{QStringLiteral("再换一个吧。")});
        f.settle();
        // Nothing suggested is left: the backend's cards, two for a mini book.
        QCOMPARE(f.backend.ideaRequests, QList<int>{1});
        QCOMPARE(titles(c.ideaCards()), (QStringList{QStringLiteral("小猫"), QStringLiteral("小狗")}));
    }

    // Four turns bring the offset to 4, the last of five seeds. The second visible seed therefore
    // wraps round to the first, and a fifth turn returns the offset to 0.
    void youngerSeesTwoSeedsFromTheOffset()
    {
        StorySessionFixture f(AgeBucket::younger);
        auto &c = f.makeController();
        for (int i = 0; i < 4; ++i)
            c.rotateStorySeeds();
        QCOMPARE(c.seedOffset(), 4);
        const QList<StorySeed> seeds = c.visibleSeeds();
        QCOMPARE(seeds.size(), 2);
        QCOMPARE(seeds.at(0), StorySeed(StorySeed::Value::kindness));
        QCOMPARE(seeds.at(1), StorySeed(StorySeed::Value::adventure));
        c.rotateStorySeeds();
        QCOMPARE(c.seedOffset(), 0);
    }

    // All five seeds are visible to an older child. Choosing one stores it in the draft, hides the
    // seeds and goes to ready, where the prompt joins the intro and the question.
    void chosenSeedAsksItsQuestionAfterItsIntro()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.begin(false);
        QVERIFY(c.showStorySeeds());
        QCOMPARE(c.visibleSeeds().size(), 5);
        const StorySeed seed(StorySeed::Value::mystery);
        QVERIFY(runTask(c.chooseStorySeed(seed)).ok());
        QCOMPARE(f.draft->storySeedId, std::optional(seed));
        QCOMPARE(c.phase(), StoryPhase::ready);
        QCOMPARE(c.prompt(), seed.intro() + seed.question());
        QVERIFY(!c.showStorySeeds());
    }

    // Without coachDone() or pages the seeds are still on offer, so the prompt invites the child
    // to choose a story opening.
    void seedCardsOpenTheIdeasLine()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.begin(false);
        c.toIdeas();
        QCOMPARE(c.prompt(), QStringLiteral("选一个故事开头，或者点话筒自己讲。"));
    }

    void serverIdeasReplaceTheDefaults()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(1);
        // One card against several defaults: the list is replaced as a whole, not topped up, so
        // one card stays on show.
        f.backend.ideaList = {{QStringLiteral("🐱"), QStringLiteral("小猫")}};
        auto &c = f.makeController();
        c.begin(false);
        c.toIdeas();
        f.settle();
        // The backend answered at once: its list replaces the defaults.
        QCOMPARE(titles(c.ideaCards()), QStringList{QStringLiteral("小猫")});
        // The request carries the number of the page to come, which is 2 after one page.
        QCOMPARE(f.backend.ideaRequests, QList<int>{2});
    }
};

PELLORIA_TEST(TestStoryIdeas)

}  // namespace tst_story_ideas

#include "tst_story_ideas.moc"
