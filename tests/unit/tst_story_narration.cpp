// The story visit's speech queue: serial lines, lines dropped when the visit
// moved on, failing voices, and filler runs on the project clock.
#include "story/story_narration.h"

#include "story_session_fixture.h"
#include "test_runner.h"

#include <QTest>

namespace tst_story_narration {

// Tests the speech queue that the controller's say() and speak() feed. A line starts at once when
// nothing is playing; otherwise it waits, and its validity is judged when its turn comes. A
// skipped or failed line still completes, so the queue moves on. Filler runs add an opening line
// after the current step and loop lines at ticks of the fixture's clock. With narrator.hold set, a
// line stays open until finishLine(), which lets the tests act while something is being spoken.
class TestStoryNarration : public QObject
{
    Q_OBJECT

private slots:
    // Spot checks at indexes 0, 5, 13, 17 and 20 can catch lines moved within the table, which the
    // count of 21 alone would miss.
    void fillerLinesInTableOrder()
    {
        const QStringList lines = StoryNarration::fillerLines();
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.first(), QStringLiteral("嗯嗯，我听到啦！"));
        QCOMPARE(lines.at(5), QStringLiteral("好的，下面我把这个场景画出来！"));
        QCOMPARE(lines.at(13), QStringLiteral("好，我重新画一张！"));
        QCOMPARE(lines.at(17), QStringLiteral("好，我把整个故事从头到尾串起来！"));
        QCOMPARE(lines.last(), QStringLiteral("马上就装订好啦！"));
    }

    void linesNeverOverlap()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        const Completion first = c.say(QStringLiteral("一"));
        const Completion second = c.say(QStringLiteral("二"));
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("一")});
        QVERIFY(c.speaking());
        QVERIFY(!second.isComplete());

        // Ending the first line starts the second within this call, with no turn of the event loop
        // between them.
        f.narrator.finishLine();
        QVERIFY(first.isComplete());
        QCOMPARE(f.narrator.spoken, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
        QVERIFY(c.speaking());
        f.narrator.finishLine();
        QVERIFY(second.isComplete());
        QVERIFY(!c.speaking());
        QVERIFY(c.narration().idle());
    }

    // The second line was queued during drawing, but the phase is revealed when its turn comes. It
    // is skipped, yet its completion is fulfilled so that a waiting caller can go on.
    void lineQueuedInEarlierPhaseIsSkipped()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        c.say(QStringLiteral("画画中"));
        const Completion late = c.say(QStringLiteral("先画一个轮廓……"));
        c.set(StoryPhase::revealed, QStringLiteral("画好了！"));
        f.narrator.finishLine();
        QVERIFY(late.isComplete());
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("画画中")});
        QVERIFY(!c.speaking());
    }

    void validityCheckedAtItsTurn()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        bool valid = true;
        c.say(QStringLiteral("一"));
        // The check reads the flag by reference: true when the line is queued, false when the
        // first one ends. Only a check made at its turn can drop the line.
        c.speak([&f]() { return f.narrator.speak(QStringLiteral("二"), {}); }, [&valid] { return valid; });
        valid = false;
        f.narrator.finishLine();
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("一")});
    }

    void failingVoiceEndsOnlyItsLine_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("fails when called") << true;
        QTest::newRow("fails while speaking") << false;
    }

    // The voice fails either when called or later, while speaking. In both cases the broken line
    // completes and the next one is still spoken.
    void failingVoiceEndsOnlyItsLine()
    {
        QFETCH(bool, atOnce);
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.failNext = true;
        f.narrator.failAtOnce = atOnce;
        const Completion broken = c.say(QStringLiteral("坏了"));
        const Completion next = c.say(QStringLiteral("接着说"));
        QVERIFY(broken.isComplete());
        QVERIFY(next.isComplete());
        QCOMPARE(f.narrator.spoken.last(), QStringLiteral("接着说"));
        QVERIFY(!c.speaking());
    }

    void nothingSpokenAfterDispose()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.say(QStringLiteral("一"));
        const Completion queued = c.say(QStringLiteral("二"));
        c.dispose();
        // Taken after dispose(), so the comparison below covers just what ending the held line
        // might notify.
        const int notified = int(f.changes->size());
        f.narrator.finishLine();
        QVERIFY(queued.isComplete());
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("一")});
        QCOMPARE(int(f.changes->size()), notified);
    }

    void fillerRunOpensAndLoops()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        // Makes the random choice repeatable. The test still accepts any of the opening lines and
        // does not depend on which one is picked.
        c.narration().seedRandom(7);
        c.set(StoryPhase::transcribing, QStringLiteral("让我听听你刚才说的话。"));
        c.narration().startFillers(StoryNarration::kTranscribeOpening, StoryNarration::kTranscribeLoop,
                                   {StoryPhase::transcribing});
        QVERIFY(f.narrator.spoken.isEmpty());  // the opening line waits for the current step
        f.settle();
        QCOMPARE(f.narrator.spoken.size(), 1);
        QVERIFY(StoryNarration::kTranscribeOpening.contains(f.narrator.spoken.first()));
        QCOMPARE(c.prompt(), f.narrator.spoken.first());
        QVERIFY(c.narration().hasFillers());

        // Each advance of 5.5 s brings one loop line; the third repeats the first.
        f.clock->advance(5500);
        f.clock->advance(5500);
        f.clock->advance(5500);
        QCOMPARE(f.narrator.spoken.mid(1), (QStringList{QStringLiteral("马上就好～"), QStringLiteral("我在认真想呢。"),
                                                        QStringLiteral("马上就好～")}));

        // Leaving the phase ends the run.
        c.set(StoryPhase::confirming, QStringLiteral("好的！"));
        QVERIFY(!c.narration().hasFillers());
        // Three more ticks would fit into 20 s, but the total stays at 4: one opening and three
        // loop lines.
        f.clock->advance(20000);
        QCOMPARE(f.narrator.spoken.size(), 4);
    }

    // A tick that falls while a line plays is dropped, not queued. Two are lost here, and once the
    // line has ended the third tick speaks a single line, so the lost ones are not made up.
    void loopLinesDroppedWhileSpeaking()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        c.narration().startFillers({QStringLiteral("开场")}, StoryNarration::kDrawLoop, {StoryPhase::drawing});
        f.narrator.hold = true;
        f.settle();
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("开场")});
        // A long line: two ticks fall while it plays.
        f.clock->advance(5500);
        f.clock->advance(5500);
        QCOMPARE(f.narrator.spoken.size(), 1);
        f.narrator.finishLine();
        f.narrator.hold = false;
        f.clock->advance(5500);
        QCOMPARE(f.narrator.spoken, (QStringList{QStringLiteral("开场"), QStringLiteral("加一点小细节……")}));
    }

    // The run is meant for moderating while the phase is drawing. Starting it does not check this;
    // the first tick does, and ends the run without speaking.
    void fillerRunOutsideItsPhaseEndsAtNextTick()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        c.narration().startFillers({}, StoryNarration::kDrawLoop, {StoryPhase::moderating});
        QVERIFY(c.narration().hasFillers());
        f.clock->advance(5500);
        QVERIFY(!c.narration().hasFillers());
        QVERIFY(f.narrator.spoken.isEmpty());
    }

    // With no loop lines the run no longer counts as active once started, although its opening
    // line is still to be spoken.
    void emptyLoopSpeaksOnlyTheOpening()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        c.narration().startFillers({QStringLiteral("好，我记下了！")}, {}, {StoryPhase::drawing});
        QVERIFY(!c.narration().hasFillers());
        f.settle();
        f.clock->advance(30000);
        QCOMPARE(f.narrator.spoken, QStringList{QStringLiteral("好，我记下了！")});
    }

    void stoppedRunSaysNothing()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        c.narration().startFillers(StoryNarration::kDrawOpening, StoryNarration::kDrawLoop, {StoryPhase::drawing});
        // Stopped before the current step ends, while the opening line is still outstanding, so
        // that line must be dropped too.
        c.narration().stopFillers();
        f.settle();
        f.clock->advance(30000);
        QVERIFY(f.narrator.spoken.isEmpty());
        QVERIFY(!c.narration().hasFillers());
    }

    void queuedFillerOfStoppedRunIsDropped()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QStringLiteral("让我想想怎么画。"));
        f.narrator.hold = true;
        c.say(QStringLiteral("长句子"));
        c.narration().startFillers({QStringLiteral("开场")}, StoryNarration::kDrawLoop, {StoryPhase::drawing});
        f.settle();  // the opening line is queued behind the long one
        // A new run replaces the old one, whose opening is already queued. That line is dropped at
        // its turn and the new opening is spoken instead.
        c.narration().startFillers({QStringLiteral("新开场")}, StoryNarration::kDrawLoop, {StoryPhase::drawing});
        f.settle();
        f.narrator.finishLine();
        QCOMPARE(f.narrator.spoken, (QStringList{QStringLiteral("长句子"), QStringLiteral("新开场")}));
    }

    void drainedWaitsForLinesQueuedMeanwhile()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.say(QStringLiteral("一"));
        // The wait begins with one line in the queue; the second is added afterwards and has to be
        // waited for as well.
        RunningTask waiting(c.narration().drained());
        c.say(QStringLiteral("二"));
        f.narrator.finishLine();
        // Gives the waiting task a chance to finish too early; without this turn, finding it still
        // open would show little.
        QCoreApplication::processEvents();
        QVERIFY(!waiting.outcome().done);
        f.narrator.finishLine();
        QVERIFY(waiting.wait(1000));
    }
};

PELLORIA_TEST(TestStoryNarration)

}  // namespace tst_story_narration

#include "tst_story_narration.moc"
