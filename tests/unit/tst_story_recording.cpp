// Takes of an answer: starting, the silence and time rules, recognition with
// multi-part answers, misheard answers, and the read-back with its spoken
// confirmation window.
#include "story/story_controller.h"

#include "story_session_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QTest>

#include <algorithm>

namespace tst_story_recording {

namespace {

// Builds a backend transcript for the tests to queue. The defaults describe an answer that is read
// back at once. Passing complete as false makes the guide ask for the rest, and a low confidence
// such as 0.2 makes it ask for a repeat.
Transcript heard(const QString &text, double confidence = 0.9, bool complete = true)
{
    TranscriptExtras extras;
    extras.complete = complete;
    return Transcript(text, confidence, extras);
}

// Builds the transcript of a reply given during the confirmation window. A plain yes or no needs
// no text. Text matters for a content intent, where it becomes the corrected answer.
Transcript intent(int value, const QString &text = QString())
{
    TranscriptExtras extras;
    extras.intent = ConfirmIntent(value);
    return Transcript(text, 0.9, extras);
}

// Feeds loud levels every 90 ms for ms milliseconds (the child speaks).
void speakFor(StorySessionFixture &f, int ms)
{
    // The number of steps is rounded up, so the clock can run past ms: speakFor(f, 1000) takes 12
    // steps and moves it 1080 ms. Tests close to a limit have to allow for up to 89 ms extra.
    for (int t = 0; t < ms; t += 90) {
        f.clock->advance(90);
        f.recorder.level(0.9);
    }
}

// Feeds silent levels every 90 ms for ms milliseconds (a paused microphone).
void silenceFor(StorySessionFixture &f, int ms)
{
    for (int t = 0; t < ms; t += 90) {
        // The last step is shortened so that the clock moves by exactly ms. For 4900 that is 54
        // steps of 90 ms and one of 40 ms, which lets tests stop just short of a silence limit.
        f.clock->advance(std::min(90, ms - t));
        f.recorder.level(0.0);
    }
}

}  // namespace

// Each test builds its own fixture and moves its clock by hand, so the silence and time rules are
// reached by advance() and not by real waiting. Backend transcripts are queued before the take
// that uses them ends. The real-time limits, such as wait(1000), only bound how long a task may
// take to finish.
class TestStoryRecording : public QObject
{
    Q_OBJECT

private:
    // An older child in ready with the coaching done, question spoken.
    static StorySessionController &readyVisit(StorySessionFixture &f)
    {
        // Comes before begin(), which would otherwise speak the coaching line after the question
        // as well.
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        return c;
    }

    // Runs startRecording() to its end and checks that the take is open. A failed check leaves
    // only this helper, so the calling test carries on after it.
    static void startTake(StorySessionController &c)
    {
        RunningTask starting(c.startRecording());
        QVERIFY(starting.wait(1000));
        QCOMPARE(c.phase(), StoryPhase::listening);
    }

private slots:
    void takeStartsAfterTheGuideFinished()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        // Has to be set before begin(): the question then stays unfinished until finishLine(),
        // which keeps startRecording() waiting.
        f.narrator.hold = true;
        c.begin(false);
        RunningTask starting(c.startRecording());
        // Gives the start task a chance to run as far as it can, so a count of 0 starts shows that
        // it is waiting for the voice and not merely unscheduled.
        QCoreApplication::processEvents();
        QVERIFY(c.startingTake());
        QCOMPARE(f.recorder.starts, 0);
        f.narrator.finishLine();
        QVERIFY(starting.wait(1000));
        QCOMPARE(f.recorder.starts, 1);
        QCOMPARE(c.phase(), StoryPhase::listening);
        QVERIFY(!c.startingTake());
        QVERIFY(c.seedsDismissed());
        QVERIFY(!f.app->needsMicCoach());
        // The idle timer no longer opens the cards.
        f.clock->advance(9000);
        // 9000 ms is beyond the 8000 ms after which an older child in ready is shown the cards.
        QCOMPARE(c.phase(), StoryPhase::listening);
    }

    // Both failures end in the same phase and differ in the line shown and in whether it is
    // spoken. The second row grants permission, so it gets past that check and fails at the
    // recorder itself.
    void withoutMicrophone_data()
    {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("spoken");
        QTest::newRow("no permission") << false << false << QStringLiteral("我还听不到，请爸爸妈妈帮忙。") << true;
        QTest::newRow("does not start") << true << true << QStringLiteral("话筒还没准备好，请爸爸妈妈帮忙。") << false;
    }

    void withoutMicrophone()
    {
        QFETCH(bool, permission);
        QFETCH(bool, failStart);
        QFETCH(QString, prompt);
        QFETCH(bool, spoken);
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.recorder.permission = permission;
        f.recorder.failStart = failStart;
        // The task still finishes ok, because a missing microphone is reported through the phase
        // and the prompt and not as a task failure.
        QVERIFY(runTask(c.startRecording()).ok());
        QCOMPARE(c.phase(), StoryPhase::permission);
        QCOMPARE(c.prompt(), prompt);
        // last() needs a non-empty list, which holds because begin() has already spoken the
        // question. When the prompt is only shown, that question is still the last line.
        QCOMPARE(f.narrator.spoken.last() == prompt, spoken);
    }

    // The microphone pauses mid-answer (unplugged, taken by another device):
    // the take goes on with silent readings and ends by the usual rules; what
    // was said before the break is transcribed and read back.
    void interruptedTakeKeepsItsWords()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("小兔去了森林。"))};
        startTake(c);
        f.clock->advance(500);
        speakFor(f, 1000);
        f.recorder.interrupt();
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::listening);
        QCOMPARE(f.recorder.stopsCount, 0);
        // The silence rule ends a take 5000 ms after the last loud level. 4900 ms leaves it open,
        // and the next 200 ms bring the silence to 5100 ms and close it.
        silenceFor(f, 4900);
        QCOMPARE(c.phase(), StoryPhase::listening);
        silenceFor(f, 200);
        QCOMPARE(f.recorder.stopsCount, 1);
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(c.prompt(), QStringLiteral("好的，小兔去了森林！是这样吗？"));
        QCOMPARE(f.backend.transcribed.size(), 1);
        QCOMPARE(f.backend.transcribed.first().take.id, QStringLiteral("take-1"));
        // The draft keeps the transcript with its own full stop. Only the read-back line changes
        // the ending to an exclamation mark and adds the question.
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔去了森林。")));
        // A later interruption, in the confirm window, changes nothing either.
        f.recorder.interrupt();
        f.settle();
        QCOMPARE(c.phase(), StoryPhase::confirming);
    }

    void interruptedBeforeAnyWordIsATakeWithoutSpeech()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        startTake(c);
        f.recorder.interrupt();
        // With no speech heard, the 12 s rule applies and not the 5 s one. 11800 ms keeps the take
        // open, and 400 ms more makes 12200 ms, after which it is discarded without going to the
        // backend.
        silenceFor(f, 11800);
        QCOMPARE(c.phase(), StoryPhase::listening);
        silenceFor(f, 400);
        QCOMPARE(c.phase(), StoryPhase::ideas);
        QVERIFY(f.backend.transcribed.isEmpty());
        QCOMPARE(f.recorder.discarded.size(), 1);
    }

    // The limit is checked before the recorder opens, so no take is started. The only result is
    // one exit of the rest kind, and the task itself counts as successful.
    void limitReachedLeavesForRest()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.app->settings().limit = 1;
        f.app->usageOf(f.app->activeChildId()).sec = 3600;
        // Checks the set-up: if these settings did not reach the limit, the checks below would
        // test an ordinary start.
        QVERIFY(f.app->limitReached());
        QVERIFY(runTask(c.startRecording()).ok());
        QCOMPARE(f.recorder.starts, 0);
        QCOMPARE(f.exits.size(), 1);
        QVERIFY(std::holds_alternative<ExitRest>(f.exits.first()));
    }

    void silenceAfterSpeechStopsTheTake()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("小兔去了森林。"))};
        startTake(c);
        f.clock->advance(500);  // calibration
        speakFor(f, 1000);
        QCOMPARE(c.silenceProgress(), 0.0);
        // No level is fed here, so the silence grows with the clock alone. 2500 of 5000 ms gives a
        // progress of 0.5, and the tolerance of 0.05 allows for 250 ms either way.
        f.clock->advance(2500);
        QVERIFY(qAbs(c.silenceProgress() - 0.5) < 0.05);
        // Brings the silence to 5100 ms in total, just past the limit.
        f.clock->advance(2600);
        QVERIFY(c.phase() != StoryPhase::listening);
        QCOMPARE(f.recorder.stopsCount, 1);
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(c.prompt(), QStringLiteral("好的，小兔去了森林！是这样吗？"));
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔去了森林。")));
        QVERIFY(f.draft->pendingConfirmation);
        // The take was sent with the question and kept for a retry, then dropped.
        QCOMPARE(f.backend.transcribed.size(), 1);
        QCOMPARE(f.backend.transcribed.first().options.question, std::optional(QStringLiteral("故事的主角是谁？")));
        QVERIFY(f.backend.transcribed.first().options.keepFile);
        QCOMPARE(f.recorder.discarded.size(), 1);
    }

    // The levels stay loud throughout, so the silence rule cannot end this take and only the
    // length limit can. speakFor rounds 59900 up to 59940 ms, still below 60000, and the next call
    // adds 270 ms to reach 60210.
    void takeEndsAtSixtySeconds()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("很长很长的故事。"))};
        startTake(c);
        speakFor(f, 59900);
        QCOMPARE(c.phase(), StoryPhase::listening);
        speakFor(f, 200);
        QCOMPARE(c.phase(), StoryPhase::confirming);
    }

    // Age changes the wording only. Both rows run against the same 12 s wait in the test below.
    void noSpeechOpensTheIdeas_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("younger") << int(AgeBucket::younger) << QStringLiteral("还没想好？点一张图，或者再说。");
        QTest::newRow("older") << int(AgeBucket::older) << QStringLiteral("还没想好吗？看看这些点子，也可以点话筒说。");
    }

    void noSpeechOpensTheIdeas()
    {
        QFETCH(int, age);
        StorySessionFixture f{AgeBucket(age)};
        auto &c = readyVisit(f);
        startTake(c);
        f.clock->advance(11800);
        QCOMPARE(c.phase(), StoryPhase::listening);
        f.clock->advance(400);
        QCOMPARE(c.phase(), StoryPhase::ideas);
        QTEST(c.prompt(), "prompt");
        QCOMPARE(f.recorder.discarded.size(), 1);
        QVERIFY(f.backend.transcribed.isEmpty());
    }

    void stopControlPausesBeforeStopping()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("小兔笑了。"))};
        startTake(c);
        // The phase and prompt change as soon as the control is used, while the recorder keeps
        // running for another 280 ms. The steps of 279 and 1 ms pin that delay exactly, and later
        // tests advance 300 ms to get past it.
        RunningTask stopping(c.stopRecording(true));
        QCOMPARE(c.phase(), StoryPhase::transcribing);
        QCOMPARE(c.prompt(), QStringLiteral("让我听听你刚才说的话。"));
        f.clock->advance(279);
        QCOMPARE(f.recorder.stopsCount, 0);
        f.clock->advance(1);
        QVERIFY(stopping.wait(1000));
        QCOMPARE(f.recorder.stopsCount, 1);
        QCOMPARE(c.phase(), StoryPhase::confirming);
    }

    void unfinishedAnswerContinuesAndJoins()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        // The second transcript repeats the first sentence because the backend is given both takes
        // joined into one, and its text replaces the earlier one instead of being added to it.
        f.backend.transcripts = {heard(QStringLiteral("小兔去了森林。"), 0.9, false),
                                 heard(QStringLiteral("小兔去了森林，遇到了小熊。"), 0.9, true)};
        startTake(c);
        RunningTask first(c.stopRecording(true));
        f.clock->advance(300);
        // Lets the follow-up run: the first half is transcribed, the guide asks for the rest and a
        // new take opens before the phase is checked.
        f.settle();
        QVERIFY(first.wait(1000));
        // The guide asks for the rest and records again.
        QCOMPARE(f.narrator.spoken.contains(QStringLiteral("小兔去了森林，然后呢？")), true);
        QCOMPARE(c.phase(), StoryPhase::listening);
        QVERIFY(c.continuing());
        // While the answer is unfinished the stored step stays at ready. It is not yet an answer
        // waiting for confirmation.
        QCOMPARE(f.draft->draftStep, std::optional(DraftStep::ready));

        RunningTask second(c.stopRecording(true));
        f.clock->advance(300);
        QVERIFY(second.wait(1000));
        QCOMPARE(f.recorder.joined.size(), 1);
        QCOMPARE(f.recorder.joined.first().size(), 2);
        QCOMPARE(f.backend.transcribed.last().take.id, QStringLiteral("joined"));
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(c.pendingText(), std::optional(QStringLiteral("小兔去了森林，遇到了小熊。")));
    }

    // An answer may span three takes at most. The first two incomplete results open another take,
    // and the third goes to the read-back although it is marked incomplete too.
    void thirdTakeIsReadBackWhateverTheBackendSays()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("一。"), 0.9, false), heard(QStringLiteral("一二。"), 0.9, false),
                                 heard(QStringLiteral("一二三。"), 0.9, false)};
        startTake(c);
        // Only the first take is started by hand. Each later stop relies on the previous round
        // having started recording again by itself.
        for (int take = 0; take < 3; ++take) {
            RunningTask stopping(c.stopRecording(true));
            f.clock->advance(300);
            f.settle();
            QVERIFY(stopping.wait(1000));
        }
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(c.pendingText(), std::optional(QStringLiteral("一二三。")));
    }

    void misheardTwiceOpensTheIdeasForAnOlderChild()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        // Two different ways to be misheard: text with a low confidence, and a high confidence
        // with no text. They count together, so the second one opens the ideas instead of asking
        // again.
        f.backend.transcripts = {heard(QStringLiteral("嗯"), 0.2), heard(QString(), 0.9)};
        startTake(c);
        RunningTask first(c.stopRecording(true));
        f.clock->advance(300);
        QVERIFY(first.wait(1000));
        QCOMPARE(c.phase(), StoryPhase::retry);
        QCOMPARE(c.prompt(), QStringLiteral("我没听清，再说一次好吗？"));
        // Starting again from retry must not reset the count of misheard answers, or the second
        // failure would only lead back to retry.
        startTake(c);
        RunningTask second(c.stopRecording(true));
        f.clock->advance(300);
        QVERIFY(second.wait(1000));
        QCOMPARE(c.phase(), StoryPhase::ideas);
    }

    void failedTranscriptionKeepsTheTakeForRecover()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        // No transcript has been queued, so the request fails and the phase becomes network.
        startTake(c);
        RunningTask stopping(c.stopRecording(true));
        f.clock->advance(300);
        QVERIFY(stopping.wait(1000));
        QCOMPARE(c.phase(), StoryPhase::network);
        QCOMPARE(c.prompt(), QStringLiteral("刚才的话还在，点一下再听一次。"));
        // The take has to outlive the failure, because recover() sends this same recording again.
        QVERIFY(f.recorder.discarded.isEmpty());

        f.backend.transcripts = {heard(QStringLiteral("小兔睡着了。"))};
        c.recover();
        // There is no task to wait on here, so the phase is polled while events are processed.
        QVERIFY(QTest::qWaitFor([&] { return c.phase() == StoryPhase::confirming; }, 1000));
        QCOMPARE(f.backend.transcribed.size(), 2);
        // The failed attempt is counted too, which makes two requests. Equal ids show that the
        // kept take was sent again and nothing new was recorded.
        QCOMPARE(f.backend.transcribed.last().take.id, f.backend.transcribed.first().take.id);
    }

    // The acknowledgement is trimmed first. If nothing is left, the line is built from the answer
    // itself; otherwise the trimmed text is used and the confirmation question is added to it.
    void readBackPrefersTheBackendsAcknowledgement_data()
    {
        QTest::addColumn<QString>("ack");
        QTest::addColumn<QString>("line");
        QTest::newRow("blank ack") << QStringLiteral("   ") << QStringLiteral("好的，小兔笑了！是这样吗？");
        QTest::newRow("ack") << QStringLiteral(" 小兔笑了呀。 ") << QStringLiteral("小兔笑了呀。是这样吗？");
    }

    void readBackPrefersTheBackendsAcknowledgement()
    {
        QFETCH(QString, ack);
        StorySessionFixture f;
        auto &c = readyVisit(f);
        c.toConfirm(QStringLiteral("小兔笑了。"), ack);
        QTEST(c.prompt(), "line");
    }

    void youngerSilenceCountsAsYes()
    {
        StorySessionFixture f(AgeBucket::younger);
        auto &c = readyVisit(f);
        c.toConfirm(QStringLiteral("小兔笑了。"));
        // The window opens a short moment after the read-back, within these 250 ms.
        f.clock->advance(250);
        f.settle();
        QVERIFY(c.confirmListening());
        QVERIFY(c.confirmDeadline().has_value());
        f.clock->advance(4100);
        f.settle();
        // The deadline has passed without a reply, which a younger child's window takes as
        // agreement. The answer stays in the draft for the drawing, and only its confirmation mark
        // is cleared.
        QCOMPARE(c.phase(), StoryPhase::drawing);
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔笑了。")));
        QVERIFY(!f.draft->pendingConfirmation);
    }

    // An older child's window has no deadline. After 8200 ms of silence the listening ends but the
    // phase stays at confirming, so nothing is drawn until confirmTranscript() is called.
    void olderReadBackWaitsForATap()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        c.toConfirm(QStringLiteral("小兔笑了。"));
        f.clock->advance(250);
        f.settle();
        QVERIFY(c.confirmListening());
        QVERIFY(!c.confirmDeadline().has_value());
        f.clock->advance(8200);
        f.settle();
        QVERIFY(!c.confirmListening());
        QCOMPARE(c.phase(), StoryPhase::confirming);
        c.confirmTranscript();
        QCOMPARE(c.phase(), StoryPhase::drawing);
    }

    void spokenAnswerInTheWindow_data()
    {
        QTest::addColumn<int>("said");  // ConfirmIntent
        QTest::addColumn<QString>("text");
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<QString>("pending");
        QTest::newRow("yes") << int(ConfirmIntent::yes) << QString() << StoryPhase::drawing
                             << QStringLiteral("小兔笑了。");
        // A no records again but leaves the old answer in the draft. A correction, in the next
        // row, replaces it and is read back in turn.
        QTest::newRow("no") << int(ConfirmIntent::no) << QString() << StoryPhase::listening
                            << QStringLiteral("小兔笑了。");
        QTest::newRow("correction") << int(ConfirmIntent::content) << QStringLiteral("小熊笑了。")
                                    << StoryPhase::confirming << QStringLiteral("小熊笑了。");
    }

    void spokenAnswerInTheWindow()
    {
        QFETCH(int, said);
        QFETCH(QString, text);
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {intent(said, text)};
        c.toConfirm(QStringLiteral("小兔笑了。"));
        f.clock->advance(250);
        f.settle();
        QVERIFY(c.confirmListening());
        f.clock->advance(500);
        speakFor(f, 600);
        // The window needs much less silence than a take: about 1300 ms after the last loud level
        // is enough to send the reply, against 5000 ms for an answer.
        f.clock->advance(1300);
        f.settle();
        QVERIFY(QTest::qWaitFor([&] { return f.backend.transcribed.size() == 1; }, 1000));
        // Marks the request as a reply to the read-back, so that it is judged by its intent and
        // not as a new answer.
        QVERIFY(f.backend.transcribed.first().options.forConfirm);
        f.settle();
        QTEST(c.phase(), "phase");
        QTEST(f.draft->pending.value_or(QString()), "pending");
    }

    // Leaving in the middle of a multi-part answer stores the part already heard and marks it as
    // unconfirmed. The next visit then resumes at confirming, so the child's words are not lost
    // and not drawn unasked.
    void leavingMidAnswerKeepsWhatWasSaid()
    {
        StorySessionFixture f;
        auto &c = readyVisit(f);
        f.backend.transcripts = {heard(QStringLiteral("小兔去了森林。"), 0.9, false)};
        startTake(c);
        RunningTask stopping(c.stopRecording(true));
        f.clock->advance(300);
        f.settle();
        QVERIFY(c.continuing());
        QVERIFY(runTask(c.persistAndExit()).ok());
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔去了森林。")));
        QVERIFY(f.draft->pendingConfirmation);
        QCOMPARE(f.draft->resumeStage(), DraftResumeStage::confirming);
        QCOMPARE(f.exits.size(), 1);
    }
};

PELLORIA_TEST(TestStoryRecording)

}  // namespace tst_story_recording

#include "tst_story_recording.moc"
