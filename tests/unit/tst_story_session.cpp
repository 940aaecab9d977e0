// Starting and resuming a story visit, the ready phase's idle timer, leaving
// with one exit, recovering, and disposing.
#include "story/story_controller.h"
#include "story/story_narration.h"

#include "story_session_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QTest>

namespace tst_story_session {

namespace {
// For a younger child this line takes the place of the question on screen. An older child sees the
// question and hears the other coaching line after it.
const QString kYoungerCoach = QStringLiteral("点话筒，告诉我谁来了。");
const QString kOlderCoach = QStringLiteral("点一下下面的「开始说话」，就可以告诉我啦。");
const QString kFirstQuestion = QStringLiteral("故事的主角是谁？");

bool isHome(const StoryExit &exit)
{
    return std::holds_alternative<ExitHome>(exit);
}
}  // namespace

// Each test builds its own fixture and prepares the draft before begin(), which reads it to choose
// the phase and the line. Many tests jump to a phase with set() instead of playing through the
// steps before it. With narrator.hold off, spoken lines finish without further help.
class TestStorySession : public QObject
{
    Q_OBJECT

private slots:
    void youngerFreshDraftOpensIdeasFourSecondsAfterTheLine()
    {
        StorySessionFixture f(AgeBucket::younger);
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.begin(false);
        QCOMPARE(c.phase(), StoryPhase::ready);
        QCOMPARE(c.prompt(), kYoungerCoach);
        // The prompt on screen is the coaching line, but the draft stores the real question, so a
        // later visit can still ask it.
        QCOMPARE(f.draft->prompt, std::optional(kFirstQuestion));
        QCOMPARE(f.narrator.warmed, QList<QStringList>{StoryNarration::fillerLines()});
        QCOMPARE(f.narrator.spoken, QStringList{kYoungerCoach});

        // The idle time counts from the end of the spoken line.
        f.clock->advance(10000);
        QCOMPARE(c.phase(), StoryPhase::ready);
        f.narrator.finishLine();
        // 3999 ms and then 1 ms pin the younger child's wait at exactly 4000 ms after the line
        // ends. The older child's test below does the same for 8000 ms.
        f.clock->advance(3999);
        QCOMPARE(c.phase(), StoryPhase::ready);
        f.clock->advance(1);
        QCOMPARE(c.phase(), StoryPhase::ideas);
    }

    void olderChildHearsTheCoachingLineThenWaitsEightSeconds()
    {
        StorySessionFixture f(AgeBucket::older);
        auto &c = f.makeController();
        c.begin(false);
        QCOMPARE(c.prompt(), kFirstQuestion);
        QCOMPARE(f.narrator.spoken, (QStringList{kFirstQuestion, kOlderCoach}));
        f.clock->advance(7999);
        QCOMPARE(c.phase(), StoryPhase::ready);
        f.clock->advance(1);
        QCOMPARE(c.phase(), StoryPhase::ideas);
    }

    void idleTimerOpensNothingOutsideReady()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        QVERIFY(c.idleTimerActive());
        c.set(StoryPhase::listening, c.prompt());
        f.clock->advance(60000);
        QCOMPARE(c.phase(), StoryPhase::listening);
    }

    // The question column is what the draft stores and the line column is what is shown and
    // spoken. They differ only for the resumed page, where the lead-in must not be saved as part
    // of the question.
    void readyStageQuestion_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("resuming");
        QTest::addColumn<QString>("prompt");  // stored as the draft's prompt beforehand
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("line");
        const QString q = QStringLiteral("小兔去了哪里？");
        const QString closing = QStringLiteral("故事最后怎么样了？");
        QTest::newRow("fresh") << 0 << false << QString() << kFirstQuestion << kFirstQuestion;
        QTest::newRow("next page") << 2 << false << q << q << q;
        QTest::newRow("resumed page") << 2 << true << q << q << QStringLiteral("我们接着讲。") + q;
        // With seven pages told, the closing question from the backend replaces the question
        // stored earlier.
        QTest::newRow("wrap page") << 7 << false << q << closing << closing;
    }

    void readyStageQuestion()
    {
        QFETCH(int, pages);
        QFETCH(bool, resuming);
        QFETCH(QString, prompt);
        StorySessionFixture f;
        f.coachDone();
        f.addPages(pages);
        // An empty column stands for a draft without a stored question, so the optional is left
        // unset and not filled with an empty string.
        if (!prompt.isEmpty())
            f.draft->prompt = prompt;
        f.backend.closing = QStringLiteral("故事最后怎么样了？");
        auto &c = f.makeController();
        c.begin(resuming);
        QCOMPARE(c.phase(), StoryPhase::ready);
        QTEST(f.draft->prompt.value_or(QString()), "question");
        QTEST(c.prompt(), "line");
        QCOMPARE(f.narrator.spoken, QStringList{c.prompt()});
    }

    void seededFreshDraftSpeaksIntroAndQuestion()
    {
        StorySessionFixture f;
        f.coachDone();
        const StorySeed seed(StorySeed::Value::mystery);
        f.draft->storySeedId = seed;
        auto &c = f.makeController();
        c.begin(false);
        QCOMPARE(f.draft->prompt, std::optional(seed.question()));
        // As with the resumed page, only the question is stored. The seed's intro belongs to the
        // spoken line alone.
        QCOMPARE(c.prompt(), seed.intro() + seed.question());
    }

    void forkRecallsTheSourceBook_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("recap");
        QTest::addColumn<QString>("line");
        const QString longRecap = QString(50, QChar(0x6708));  // 50 × 月
        // The recap of 50 characters is cut to 42 and followed by a space and the sequel's
        // question. An empty recap, in the next row, changes the opening sentence, and the fork
        // mode picks the question.
        QTest::newRow("sequel with recap")
            << int(ForkMode::sequel) << longRecap
            << QStringLiteral("《月亮船》里，") + longRecap.left(42) + QStringLiteral(" 后来又发生了什么？");
        QTest::newRow("ending without recap")
            << int(ForkMode::ending) << QString() << QStringLiteral("我们接着讲《月亮船》。 这一次，故事会怎么结束？");
    }

    void forkRecallsTheSourceBook()
    {
        QFETCH(int, mode);
        QFETCH(QString, recap);
        StorySessionFixture f;
        f.coachDone();
        f.addPages(2);
        f.draft->fork = StoryFork{QStringLiteral("b1"), QStringLiteral("月亮船"), recap, ForkMode(mode), 2};
        auto &c = f.makeController();
        c.begin(true);
        QTEST(c.prompt(), "line");
    }

    // 45 bears take 90 UTF-16 units. The limit of 42 counts code points, so 84 units must remain;
    // counting units instead would leave only 21 bears.
    void recapIsCutByCodePoints()
    {
        StorySessionFixture f;
        f.coachDone();
        const QString bear = QStringLiteral("🐻");  // two UTF-16 units
        QString recap;
        for (int i = 0; i < 45; ++i)
            recap += bear;
        f.draft->fork = StoryFork{QStringLiteral("b1"), QStringLiteral("熊"), recap, ForkMode::sequel, 0};
        auto &c = f.makeController();
        c.begin(false);
        QVERIFY(c.prompt().startsWith(QStringLiteral("《熊》里，") + recap.left(84) + QLatin1Char(' ')));
    }

    void resumedStages_data()
    {
        QTest::addColumn<bool>("mini");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("step");
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("revealed, more to tell") << false << 2 << int(DraftStep::revealed) << StoryPhase::revealed
                                                << QStringLiteral("上次的画还在。点「讲下一页」，我们接着讲。");
        // The page count and step are those of the row before. Only the mini flag differs: two
        // pages complete a mini book, so the line leads on to the title and not to another page.
        QTest::newRow("revealed mini of 2 pages") << true << 2 << int(DraftStep::revealed) << StoryPhase::revealed
                                                  << QStringLiteral("上次的画还在。接下来给绘本起个名字吧。");
        QTest::newRow("redraw") << false << 2 << int(DraftStep::redraw) << StoryPhase::redrawPrompt
                                << QStringLiteral("这张画还在。你想把哪里画得不一样？");
        // The page number in the line is one less than the number of pages, so three pages give
        // page 2, although the page shown is the last one.
        QTest::newRow("review of 3") << false << 3 << int(DraftStep::review) << StoryPhase::review
                                     << QStringLiteral("这是你讲的第 2 页。 想接着讲，就点「回到这一页」。");
        QTest::newRow("safe") << false << 1 << int(DraftStep::safe) << StoryPhase::safe
                              << QStringLiteral("我们换个点子吧。你可以自己说，也可以看看点子。");
        QTest::newRow("naming") << false << 4 << int(DraftStep::naming) << StoryPhase::naming
                                << QStringLiteral("我们接着给绘本起名。选一个，或说自己的书名。");
    }

    void resumedStages()
    {
        QFETCH(bool, mini);
        QFETCH(int, pages);
        QFETCH(int, step);
        QFETCH(StoryPhase, phase);
        StorySessionFixture f(AgeBucket::older, mini);
        f.addPages(pages);
        f.draft->draftStep = DraftStep(step);
        auto &c = f.makeController();

        // The preview sets the phase from the draft without changing the draft or speaking.
        // begin() then reaches the same phase and speaks its line once.
        c.previewResume();
        QCOMPARE(c.phase(), phase);
        QVERIFY(f.changes->isEmpty());
        QVERIFY(f.narrator.spoken.isEmpty());

        c.begin(true);
        QCOMPARE(c.phase(), phase);
        QTEST(c.prompt(), "prompt");
        QCOMPARE(f.narrator.spoken, QStringList{c.prompt()});
        if (phase == StoryPhase::revealed || phase == StoryPhase::redrawPrompt || phase == StoryPhase::review)
            QCOMPARE(c.currentPage(), std::optional(f.draft->pages.last()));
        // A restored reveal is marked as such, and no other resumed phase sets the mark.
        QCOMPARE(c.revealRestored(), phase == StoryPhase::revealed);
    }

    void resumedAnswerAwaitsATap()
    {
        StorySessionFixture f;
        f.addPages(1);
        f.draft->pending = QStringLiteral("小兔飞上了月亮。");
        // This mark separates the two ways of resuming with a stored answer. With it the child is
        // asked to confirm; without it, as in the next test, drawing starts at once.
        f.draft->pendingConfirmation = true;
        f.draft->pendingVoiceAsset = QStringLiteral("rec-9");
        auto &c = f.makeController();
        c.previewResume();
        QCOMPARE(c.pendingText(), f.draft->pending);
        c.begin(true);
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(c.prompt(), QStringLiteral("上次说的话还在。点「对」，我就接着画。"));
        QCOMPARE(c.recordingId(), std::optional(QStringLiteral("rec-9")));
        // Nothing is listened for after resuming, so silence cannot count as a yes here.
        QVERIFY(!c.confirmListening());
    }

    void resumedDrawingDrawsTheStoredAnswer()
    {
        StorySessionFixture f;
        f.draft->pending = QStringLiteral("小兔飞上了月亮。");
        auto &c = f.makeController();
        c.begin(true);
        QCOMPARE(c.phase(), StoryPhase::drawing);
        QCOMPARE(c.prompt(), StoryNarration::kDrawResumedLine);
        QCOMPARE(c.pendingText(), f.draft->pending);
    }

    void completionRetryResumesNaming()
    {
        StorySessionFixture f;
        f.addPages(4);
        // The draft's step is not set to naming. The stored title alone brings the visit back
        // there, with naming already under way and a line that offers another try.
        f.draft->pendingTitle = QStringLiteral("月亮船");
        auto &c = f.makeController();
        c.begin(true);
        QCOMPARE(c.phase(), StoryPhase::naming);
        QVERIFY(c.namingStarted());
        QCOMPARE(c.prompt(), QStringLiteral("书名还在，点一下再试。"));
    }

    void replayPromptDuringATakeOnlyHints()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        c.set(StoryPhase::listening, c.prompt());
        // Taken before the replay, so the check below shows that nothing was spoken into the open
        // take.
        const int spoken = int(f.narrator.spoken.size());
        c.replayPrompt();
        QCOMPARE(c.hint(), std::optional(QStringLiteral("先结束录音，再听") + f.app->storyTheme().partner()
                                         + QStringLiteral("说话")));
        QCOMPARE(f.narrator.spoken.size(), spoken);
    }

    void replayPromptInReadyRestartsTheIdleTimer()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        // 6000 ms before the replay and 6000 after it make 12000, well past the 8000 ms wait, yet
        // the phase stays ready. The cards open 8000 ms after the replay, so the wait starts anew
        // with it.
        f.clock->advance(6000);
        c.replayPrompt();
        QCOMPARE(f.narrator.spoken, (QStringList{kFirstQuestion, kFirstQuestion}));
        f.clock->advance(6000);
        QCOMPARE(c.phase(), StoryPhase::ready);
        f.clock->advance(2000);
        QCOMPARE(c.phase(), StoryPhase::ideas);
    }

    void leavingEmitsOneExitAfterTheGuideFinished()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.begin(false);
        RunningTask first(c.persistAndExit());
        // The second call returns at once because leaving has already begun, while the first still
        // waits for the question to end. Together they must give one exit.
        RunningTask second(c.persistAndExit());
        QVERIFY(second.wait(1000));
        QVERIFY(c.exiting());
        QVERIFY(f.exits.isEmpty());  // the question is still being spoken
        f.narrator.finishLine();
        QVERIFY(first.wait(1000));
        QCOMPARE(f.exits.size(), 1);
        // Called without a destination, persistAndExit() leaves for home.
        QVERIFY(isHome(f.exits.first()));
        QVERIFY(!c.leftToShelf());
        QVERIFY(f.app->draftSaveFeedback().has_value());
        // Lines queued after leaving began are never spoken.
        QCOMPARE(f.narrator.spoken, QStringList{kFirstQuestion});
    }

    // Leaving for the shelf cuts the voice off instead of waiting for it, so the task finishes
    // although the narrator is still held. The later dispose() must not stop the voice a second
    // time.
    void leavingToTheShelfStopsTheVoiceOnce()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        f.narrator.hold = true;
        c.begin(false);
        RunningTask leaving(c.persistAndExit(StoryExit(ExitShelf{})));
        // No live channel: no wait for the resume write, and no wait for the voice.
        QVERIFY(leaving.wait(1000));
        QCOMPARE(f.narrator.stops, 1);
        QCOMPARE(f.exits.size(), 1);
        QVERIFY(std::holds_alternative<ExitShelf>(f.exits.first()));
        QVERIFY(c.leftToShelf());
        c.dispose();
        QCOMPARE(f.narrator.stops, 1);
    }

    void leavingWhenTheDraftCannotBeSavedStillLeavesAndKeepsIt()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        // A text that is found nowhere else, so the last check can tell that the retry wrote this
        // very change.
        f.draft->prompt = QStringLiteral("小熊后来去了哪里？");
        f.platform->preferences().setFailWrites(true);
        QVERIFY(runTask(c.persistAndExit(StoryExit(ExitShelf{}))).ok());
        // Not held on the screen for the disk, and not told it was saved.
        QCOMPARE(f.exits.size(), 1);
        QVERIFY(!c.hint());
        QVERIFY(!f.app->draftSaveFeedback());
        QVERIFY(f.app->saveFailure().has_value());
        // The failed write leaves the draft in the state in memory, which is what the retry later
        // writes.
        QCOMPARE(f.app->bookById(f.draft->id), f.draft);

        // The state writes itself again on the clock once the store takes it.
        f.platform->preferences().setFailWrites(false);
        // Moves the clock by the retry interval, and settle() then lets the write finish before
        // the stored entry is read.
        f.clock->advance(AppState::kSaveRetryMs);
        f.settle();
        QVERIFY(!f.app->saveFailure());
        QVERIFY(f.platform->preferences()
                    .entries()
                    .value(AppState::kStateKey)
                    .contains(QStringLiteral("小熊后来去了哪里？")));
    }

    void leavingWhenTheStoredStateCouldNotBeReadStillLeaves()
    {
        StorySessionFixture f;
        // Puts a document in the store first, so there is something that could be lost.
        runTask(f.app->save());
        // A later run that cannot read what the earlier one stored: saving
        // over it would lose it, so nothing is written, but the child leaves.
        f.platform->preferences().setFailReads(true);
        // Reads have to fail before the new state loads. The platform and its stored entries stay,
        // while the login, child and draft belong to the state and are made again below.
        f.app = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
        runTask(f.app->load());
        runTask(f.app->login(QStringLiteral("13800000000")));
        f.app->addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐰"));
        f.draft = f.app->createDraft(false);
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        // Taken just before leaving and compared afterwards, to show that the unread document was
        // left as it was.
        const QString stored = f.platform->preferences().entries().value(AppState::kStateKey);
        QVERIFY(runTask(c.persistAndExit(StoryExit(ExitShelf{}))).ok());
        QCOMPARE(f.exits.size(), 1);
        QVERIFY(f.app->saveFailure().has_value());
        QCOMPARE(f.platform->preferences().entries().value(AppState::kStateKey), stored);

        // Once the stored document can be read (and kept), the retry writes the draft.
        f.platform->preferences().setFailReads(false);
        f.clock->advance(AppState::kSaveRetryMs);
        f.settle();
        QVERIFY(!f.app->saveFailure());
        QVERIFY(f.platform->preferences().entries().value(AppState::kStateKey).contains(f.draft->id));
    }

    // The exit names the gate that it leads to. Unlike leaving for home, it gives no message that
    // the draft was saved.
    void askParentLeavesForTheMicrophoneSettings()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::permission, QStringLiteral("我还听不到，请爸爸妈妈帮忙。"));
        QVERIFY(runTask(c.askParent()).ok());
        QCOMPARE(f.exits.size(), 1);
        QCOMPARE(f.exits.first(), StoryExit(ExitGate{QStringLiteral("mic-settings")}));
        QVERIFY(!f.app->draftSaveFeedback().has_value());
    }

    void leavingDuringATakeStopsAndDiscardsIt()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        // The phase alone marks the take as open, since no recording was started. That is enough
        // for leaving to stop the recorder once and discard the result.
        c.set(StoryPhase::listening, QString());
        QVERIFY(runTask(c.persistAndExit()).ok());
        QCOMPARE(f.recorder.stopsCount, 1);
        QCOMPARE(f.recorder.discarded.size(), 1);
        QCOMPARE(f.exits.size(), 1);
    }

    void exitsReachNobodyAfterDispose()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        f.narrator.hold = true;
        // The held line keeps the leaving task waiting, so dispose() comes between the request to
        // leave and its exit.
        c.say(QStringLiteral("长句子"));
        RunningTask leaving(c.persistAndExit());
        c.dispose();
        f.narrator.finishLine();
        // The task must still end after dispose(), so nothing is left waiting. Only its exit is
        // dropped.
        QVERIFY(leaving.wait(1000));
        QVERIFY(f.exits.isEmpty());
    }

    // After a failure the phase is chosen from the draft alone: no stored answer goes back to the
    // question, an unconfirmed one to the read-back and a confirmed one to drawing.
    void recover_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<StoryPhase>("phase");
        QTest::newRow("nothing pending") << QString() << false << StoryPhase::ready;
        QTest::newRow("answer to confirm") << QStringLiteral("小兔笑了。") << true << StoryPhase::confirming;
        QTest::newRow("answer to draw") << QStringLiteral("小兔笑了。") << false << StoryPhase::drawing;
    }

    void recover()
    {
        QFETCH(QString, pending);
        QFETCH(bool, confirmation);
        StorySessionFixture f;
        f.coachDone();
        f.addPages(1);
        f.draft->prompt = QStringLiteral("小兔去了哪里？");
        if (!pending.isEmpty())
            f.draft->pending = pending;
        f.draft->pendingConfirmation = confirmation;
        auto &c = f.makeController();
        c.recover();  // ignored outside failed and network
        QCOMPARE(c.phase(), StoryPhase::ready);
        QVERIFY(f.narrator.spoken.isEmpty());
        c.set(StoryPhase::failed, QStringLiteral("画笔没墨水了，我们再试一次。"));
        c.recover();
        QTEST(c.phase(), "phase");
        // With no stored answer, the failure message has to give way to the draft's question.
        if (pending.isEmpty())
            QCOMPARE(c.prompt(), QStringLiteral("小兔去了哪里？"));
        else if (confirmation)
            QCOMPARE(c.pendingText(), std::optional(pending));
    }

    // Disposing during a take stops the recorder, discards the recording and silences the voice,
    // once each.
    void disposeEndsEverything()
    {
        StorySessionFixture f;
        f.coachDone();
        auto &c = f.makeController();
        c.begin(false);
        c.set(StoryPhase::listening, QString());
        c.dispose();
        // Lets the stop and the discard finish before they are counted.
        f.settle();
        QCOMPARE(f.recorder.stopsCount, 1);
        QCOMPARE(f.recorder.discarded.size(), 1);
        QCOMPARE(f.narrator.stops, 1);
        QVERIFY(c.editingStopped());
        // A minute passes without any change of phase, so no timer still acts on the disposed
        // visit.
        f.clock->advance(60000);
        QCOMPARE(c.phase(), StoryPhase::listening);
        // Leaving after dispose() finishes ok, so callers need no check of their own, but it emits
        // no exit.
        QVERIFY(runTask(c.persistAndExit()).ok());
        QVERIFY(f.exits.isEmpty());
    }
};

PELLORIA_TEST(TestStorySession)

}  // namespace tst_story_session

#include "tst_story_session.moc"
