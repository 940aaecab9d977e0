// The demonstration services on the fake clock: the rabbit story and the
// seeds' sentences, simulated delays and failures, the paced voice and the
// simulated microphone.
#include "core/device_voice.h"
#include "data/app_state.h"
#include "story/fake_narrator.h"
#include "story/fake_recorder.h"
#include "story/fake_story_backend.h"

#include "app_fixture.h"
#include "fake_text_to_speech.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_demo_services {

namespace {

// A task left running while the test moves the clock.
template<typename T>
struct Started
{
    // The outcome and the value live on the heap and are shared with the capture, so a Started can
    // be moved out of start() while its task is still running and will report later.
    std::shared_ptr<TaskOutcome> out = std::make_shared<TaskOutcome>();
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    QCoro::Task<> runner;

    [[nodiscard]] bool done() const { return out->done; }
    // Dereferences the optional unchecked, so it is valid only after the task has ended with a
    // value. A task that ended with an error is read through out->error instead.
    [[nodiscard]] const T &result() const { return **value; }
};

// QCoro tasks run at once up to their first suspension, so whatever the task does before its first
// delay has happened when this returns. The test then decides how far the clock moves, unlike with
// a helper that waits for the end.
template<typename T>
Started<T> start(QCoro::Task<T> task)
{
    Started<T> started;
    started.runner = task_outcome_detail::capture(std::move(task), started.out, started.value);
    return started;
}

struct StartedVoid
{
    std::shared_ptr<TaskOutcome> out = std::make_shared<TaskOutcome>();
    QCoro::Task<> runner;

    [[nodiscard]] bool done() const { return out->done; }
};

// Tasks without a result pick this overload, since a non-template beats the template on an equal
// match. They need their own struct because std::optional<void> does not exist.
StartedVoid start(QCoro::Task<> task)
{
    StartedVoid started;
    started.runner = task_outcome_detail::captureVoid(std::move(task), started.out);
    return started;
}

// The demonstration backend with the network switched by the test.
class SwitchableBackend : public FakeStoryBackend
{
public:
    using FakeStoryBackend::FakeStoryBackend;
    // May be flipped while a task is running. The backend asks online() again after the drawing
    // delay, so a change between two delays still alters the outcome.
    bool isOnline = true;

protected:
    bool online() const override { return isOnline; }
};

// A three second take flagged as speech. Its id comes back as recordingId() of the transcript,
// which pageAnswers() checks.
RecordingResult speechTake()
{
    return RecordingResult{.id = QStringLiteral("rec-42"),
                           .duration = std::chrono::milliseconds(3000),
                           .hasSpeech = true};
}

// A book with no pages. Without a seed the backend tells the rabbit story; mini shortens the book,
// which changes the follow-up question asked of a seeded story.
BookPtr draft(std::optional<StorySeed> seed = std::nullopt, bool mini = false)
{
    auto book = std::make_shared<Book>();
    book->id = QStringLiteral("draft-1");
    book->storySeedId = seed;
    book->isMini = mini;
    return book;
}

// A finished utterance resumes its speaker on the next turn of the event loop.
void settle()
{
    QCoreApplication::processEvents();
}

// Returns a reference into outcome, so the outcome has to outlive it; callers that pass a
// temporary copy the page in the same statement. A failed or rejected outcome gives a shared empty
// page, so a wrong kind of outcome shows up as failed comparisons and not as a crash.
const DrawnPage &drawnOf(const PageOutcome &outcome)
{
    static const DrawnPage none;
    const auto *done = std::get_if<PageDone>(&outcome);
    return done ? done->page : none;
}

}  // namespace

// Each test function, and each data row, gets its own application, clock and backend from init().
// Time moves only when a test advances the fake clock, so delays can be checked to the millisecond
// without waiting for them.
class TestDemoServices : public QObject
{
    Q_OBJECT

private:
    // Owns the clock and the state. m_clock and m_state below are borrowed from it and are valid
    // from init() to cleanup().
    std::unique_ptr<AppFixture> m_app;
    FakeClock *m_clock = nullptr;
    AppState *m_state = nullptr;
    std::unique_ptr<SwitchableBackend> m_backend;

    // Draws a page of book and runs the clock until it is drawn.
    PageOutcome drawn(BookPtr book, int pageNumber, const QString &text)
    {
        // Both delays are covered by one advance. The drawing delay begins only after the commit
        // delay has passed, so the clock also has to fire a timer that was set during the advance.
        auto task = start(m_backend->drawPage(std::move(book), pageNumber, std::nullopt, std::nullopt, text));
        m_clock->advance(FakeStoryBackend::kCommitDelayMs + FakeStoryBackend::kDrawDelayMs);
        // QVERIFY2 contains a plain return, which does not compile in a function that returns a
        // value, hence the lambda. A failed check therefore leaves only the lambda, and value_or()
        // below supplies a result when the task has none.
        [&] { QVERIFY2(task.done() && task.out->ok(), qPrintable(task.out->describe())); }();
        return task.value->value_or(PageOutcome(PageFailed{}));
    }

    // Hands in a take with speech; a silent take has to go to transcribe() directly. There is one
    // delay to pass here, against two in drawn().
    Transcript heard(BookPtr book, int pageIndex, TranscribeOptions options = {})
    {
        auto task = start(m_backend->transcribe(std::move(book), speechTake(), pageIndex, std::move(options)));
        m_clock->advance(FakeStoryBackend::kTranscribeDelayMs);
        [&] { QVERIFY2(task.done() && task.out->ok(), qPrintable(task.out->describe())); }();
        return task.value->value_or(Transcript(QString(), 0));
    }

private slots:
    void init()
    {
        m_app = std::make_unique<AppFixture>(
            AppFixture::Options{.start = QDateTime(QDate(2026, 12, 16), QTime(9, 0)), .demonstration = true});
        m_clock = m_app->clock.get();
        m_state = m_app->state.get();
        // Built after the fixture because it takes the state that the fixture owns.
        m_backend = std::make_unique<SwitchableBackend>(m_state);
    }

    void cleanup()
    {
        // The backend goes first, since it was given a pointer to the state that m_app destroys.
        m_backend.reset();
        m_app.reset();
    }

    // The clock is not advanced here: these answers have no simulated delay, unlike transcribing
    // and drawing.
    void fixedAnswers()
    {
        QCOMPARE(m_backend->firstQuestion(), QStringLiteral("故事的主角是谁？"));
        QCOMPARE(m_backend->closingQuestion(), QStringLiteral("最后，小兔子对月亮说了什么？"));
        const auto ideas = runTaskFor(m_backend->ideas(draft(), 4));
        QVERIFY(ideas);
        QCOMPARE(ideas->size(), 3);
        QCOMPARE(ideas->at(1).title, QStringLiteral("请鲸鱼帮忙"));
        // The order of the titles counts, as the lists are compared element by element.
        QCOMPARE(runTaskFor(m_backend->titles(draft())),
                 std::optional(QStringList{QStringLiteral("小兔子去月亮"), QStringLiteral("月亮上的梯子")}));
        // Both titles contain the word for moon and only the first is refused, so that word cannot
        // be what decides.
        QCOMPARE(runTaskFor(m_backend->titleAllowed(QStringLiteral("怪兽吃月亮"))), std::optional(false));
        QCOMPARE(runTaskFor(m_backend->titleAllowed(QStringLiteral("月亮船"))), std::optional(true));
    }

    // The failure must come at the full delay and not sooner: one millisecond before it the task
    // is still open. Transcribing offline ends the task with an error, whereas drawPage() returns
    // a PageFailed value.
    void offlineTranscriptionFailsAfterItsDelay()
    {
        m_backend->isOnline = false;
        auto task = start(m_backend->transcribe(draft(), speechTake(), 1));
        m_clock->advance(FakeStoryBackend::kTranscribeDelayMs - 1);
        QVERIFY(!task.done());
        m_clock->advance(1);
        QVERIFY(task.done());
        QVERIFY(task.out->error);
        QCOMPARE(task.out->error->status(), 0);
        QCOMPARE(task.out->error->message(), QStringLiteral("模拟识别网络断开"));
    }

    // The options choose what the same take is heard as. For a confirmation the text stays empty:
    // the meaning is in intent() and the spoken words in raw(). Title and redraw note each return
    // a fixed text, whatever the page index.
    void transcriptionPurposes()
    {
        const Transcript confirm = heard(draft(), 2, {.forConfirm = true});
        QVERIFY(confirm.empty());
        QCOMPARE(confirm.intent(), ConfirmIntent::yes);
        QCOMPARE(confirm.raw(), std::optional<QString>(QStringLiteral("嗯，对")));
        QCOMPARE(heard(draft(), 2, {.forTitle = true}).text(), QStringLiteral("月亮上的好朋友"));
        QCOMPARE(heard(draft(), 2, {.forRedrawNote = true}).text(), QStringLiteral("把月亮画得再大一点"));

        // hasSpeech is left unset here. A silent take is not an error: after the usual delay it
        // gives an empty transcript with confidence 0.
        auto silent = start(m_backend->transcribe(draft(), RecordingResult{.id = QStringLiteral("rec-1")}, 1));
        m_clock->advance(FakeStoryBackend::kTranscribeDelayMs);
        QVERIFY(silent.done());
        QCOMPARE(silent.result(), Transcript(QString(), 0));
    }

    // Expected texts by seed, page index and prefix. The acknowledgement is built from the text:
    // 好的， goes in front and the closing 。 becomes ！, so 脚印是圆圆的。 turns into 好的，脚印是圆圆的！
    void pageAnswers_data()
    {
        QTest::addColumn<int>("seed");  // -1: none
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ack");
        QTest::newRow("page 3") << -1 << 3 << QString() << "它一级一级往上爬，星星在旁边眨眼睛。"
                                << "好的，它一级一级往上爬，星星在旁边眨眼睛！";
        // An index past the end of the rabbit story is held at its last line and does not run out
        // of the table.
        QTest::newRow("page 10 uses the last row") << -1 << 10 << QString() << "天亮了，小兔子带着月光回家睡觉。"
                                                   << "好的，天亮了，小兔子带着月光回家睡觉！";
        // A chosen idea is put before the page's own line and joined with a comma: 坐火箭 and the
        // line of page 1 become one sentence, which then also appears in the acknowledgement.
        QTest::newRow("idea prefix") << -1 << 1 << "坐火箭"
                                     << "坐火箭，小兔子望着月亮，想去看看。"
                                     << "好的，坐火箭，小兔子望着月亮，想去看看！";
        QTest::newRow("mystery page 1") << int(StorySeed::Value::mystery) << 1 << QString() << "脚印是圆圆的。"
                                        << "好的，脚印是圆圆的！";
        QTest::newRow("funny later page") << int(StorySeed::Value::funny) << 4 << QString() << "它学起了雨伞的声音。"
                                          << "好的，它学起了雨伞的声音！";
        // This seed expects a line about the rabbit and its ladder, where the mystery and funny
        // rows above have lines of their own.
        QTest::newRow("kindness tells the rabbit")
            << int(StorySeed::Value::kindness) << 2 << QString() << "小兔子搬来一架长长的梯子。"
            << "好的，小兔子搬来一架长长的梯子！";
    }
    void pageAnswers()
    {
        QFETCH(int, seed);
        QFETCH(int, pageIndex);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        QFETCH(QString, ack);
        // A negative number means no seed. Other values are cast straight to the enum, so the rows
        // must use real StorySeed values.
        const std::optional<StorySeed> storySeed = seed < 0 ? std::nullopt
                                                            : std::optional(StorySeed(StorySeed::Value(seed)));
        TranscribeOptions options;
        // The option stays unset for an empty column, so these rows cover a missing prefix and not
        // an empty one.
        if (!prefix.isEmpty())
            options.prefix = prefix;
        const Transcript answer = heard(draft(storySeed), pageIndex, options);
        QCOMPARE(answer.text(), text);
        QCOMPARE(answer.ack(), std::optional(ack));
        // The raw words are the finished text with 嗯， before it, including any prefix that was
        // added.
        QCOMPARE(answer.raw(), std::optional(QStringLiteral("嗯，") + text));
        QCOMPARE(answer.recordingId(), std::optional(QStringLiteral("rec-42")));
        QCOMPARE(answer.confidence(), 0.9);
        QVERIFY(answer.complete());
        // An ordinary answer carries no yes or no; an intent is expected only when forConfirm was
        // set.
        QCOMPARE(answer.intent(), ConfirmIntent::none);
    }

    // Only the commit delay is passed, so an offline book must fail without waiting for the
    // drawing. The failure is a normal result with network set.
    void offlineDrawingFailsAfterTheCommit()
    {
        m_backend->isOnline = false;
        auto task = start(m_backend->drawPage(draft(), 1, std::nullopt, std::nullopt, QStringLiteral("小兔子")));
        m_clock->advance(FakeStoryBackend::kCommitDelayMs);
        QVERIFY(task.done());
        QCOMPARE(task.result(), PageOutcome(PageFailed{.network = true}));
    }

    // The text is refused by its content while the network is up. As the clock stops at the commit
    // delay, the test fails if the check were made only after drawing.
    void forbiddenWordsAreRejectedWithoutTheDrawingDelay()
    {
        auto task = start(m_backend->drawPage(draft(), 2, std::nullopt, std::nullopt, QStringLiteral("小兔子流血了")));
        m_clock->advance(FakeStoryBackend::kCommitDelayMs);
        QVERIFY(task.done());
        QCOMPARE(task.result(), PageOutcome(PageRejected{QStringLiteral("这段有点吓人，换个故事方向吧。")}));
    }

    // The commit succeeds online and the connection drops afterwards. The loss is noticed only
    // when the drawing delay is over, so the task is still open one millisecond before that.
    void offlineDuringTheDrawingDelay()
    {
        auto task = start(m_backend->drawPage(draft(), 1, std::nullopt, std::nullopt, QStringLiteral("小兔子")));
        m_clock->advance(FakeStoryBackend::kCommitDelayMs);
        m_backend->isOnline = false;
        m_clock->advance(FakeStoryBackend::kDrawDelayMs - 1);
        QVERIFY(!task.done());
        m_clock->advance(1);
        QCOMPARE(task.result(), PageOutcome(PageFailed{.network = true}));
    }

    void drawnPages_data()
    {
        QTest::addColumn<int>("pageNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("nextQuestion");
        // A connector chosen by page number goes before the text: 这时， on page 3, 后来， on page 6 and
        // 最后， on page 10. The picture and the comment are compared as fixed names and sentences.
        QTest::newRow("page 3") << 3 << "它一级一级往上爬，星星在旁边眨眼睛。"
                                << "这时，它一级一级往上爬，星星在旁边眨眼睛。"
                                << "rabbit-ladder"
                                << "画好了！星星在眨眼睛。"
                                << "到了月亮上，会发生什么？";
        // The text already begins with the connector of page 1, so it must come back unchanged and
        // not start with 有一天， twice.
        QTest::newRow("connector kept once") << 1 << "有一天，小兔子望着月亮"
                                             << "有一天，小兔子望着月亮"
                                             << "rabbit-meadow"
                                             << "画好了！小兔子在看月亮呢。"
                                             << "小兔子怎么去月亮？";
        // On page 10 the next question is the same sentence that closingQuestion() returns.
        QTest::newRow("page 10") << 10 << "它们坐船去海边"
                                 << "最后，它们坐船去海边"
                                 << "sailboat"
                                 << "画好了！真是个温暖的结尾。"
                                 << "最后，小兔子对月亮说了什么？";
        // The text names no forest, yet the forest picture is expected; the comment answers the
        // dancing.
        QTest::newRow("dancing in the forest") << 6 << "大家跳舞"
                                               << "后来，大家跳舞"
                                               << "forest"
                                               << "画好了！它们跳得真开心。"
                                               << "小兔子心里在想什么？";
    }
    void drawnPages()
    {
        QFETCH(int, pageNumber);
        QFETCH(QString, text);
        QFETCH(QString, pageText);
        QFETCH(QString, picture);
        QFETCH(QString, comment);
        QFETCH(QString, nextQuestion);
        const PageOutcome outcome = drawn(draft(), pageNumber, text);
        // Checked before drawnOf(), which would otherwise hide a failed outcome behind its empty
        // page.
        QVERIFY(std::holds_alternative<PageDone>(outcome));
        const DrawnPage &page = drawnOf(outcome);
        QCOMPARE(page.text, std::optional(pageText));
        // Only the beginning of the id is fixed; the rest is left open.
        QVERIFY2(page.id.startsWith(QStringLiteral("page-")), qPrintable(page.id));
        QCOMPARE(page.imageRevision, 1);
        QCOMPARE(page.illustrationUrl, picture);
        QCOMPARE(page.comment, comment);
        QCOMPARE(page.nextQuestion, nextQuestion);
        // A book without a seed gets a question but no ideas. Seeded books receive theirs from
        // StorySeed::followUp(), as seededPages() shows.
        QVERIFY(page.nextIdeas.isEmpty());
        QVERIFY(!page.narrationUrl);
        QVERIFY(page.characterTimings.isEmpty());
    }

    void seededPages()
    {
        const StorySeed mystery(StorySeed::Value::mystery);
        const QString said = QStringLiteral("脚印是圆圆的。");
        // Copied, not bound by reference: the outcome returned by drawn() is gone at the end of
        // this statement. Page 1 of a seeded book starts with the seed's intro instead of a
        // connector, and shows the seed's own picture.
        const DrawnPage first = drawnOf(drawn(draft(mystery), 1, said));
        QCOMPARE(first.text, std::optional(mystery.intro() + said));
        QCOMPARE(first.illustrationUrl, QStringLiteral("seed-mystery"));
        QCOMPARE(first.comment, QStringLiteral("画好了！"));
        // The expected question and ideas are taken from the seed itself, so rewording them does
        // not break this test. It checks that the backend passes on the right page, text and
        // last-page flag.
        const StorySeedFollowUp next = mystery.followUp(said, 1, false);
        QCOMPARE(first.nextQuestion, next.question);
        QCOMPARE(first.nextIdeas, next.ideas);

        // A mini book's next page is its last.
        const QString later = QStringLiteral("它发现脚印一直通到草地。");
        const DrawnPage second = drawnOf(drawn(draft(mystery, true), 1, later));
        QCOMPARE(second.nextQuestion, mystery.followUp(later, 1, true).question);
        // By page 3 a seeded book is treated like the others: a connector goes before the text and
        // the picture comes from pick().
        const DrawnPage third = drawnOf(drawn(draft(mystery), 3, later));
        QCOMPARE(third.text, std::optional(QStringLiteral("这时，") + later));
        QCOMPARE(third.illustrationUrl, FakeStoryBackend::pick(later, 1));
    }

    void redraws_data()
    {
        QTest::addColumn<int>("rev");
        QTest::addColumn<QString>("picture");
        // The new revision decides the picture: revision 1 becomes 2 and gives the ladder,
        // revision 2 becomes 3 and gives the meadow. The text is the same in both rows, so two
        // redraws in a row show different pictures.
        QTest::newRow("odd to even") << 1 << "rabbit-ladder";
        QTest::newRow("even to odd") << 2 << "rabbit-meadow";
    }
    void redraws()
    {
        QFETCH(int, rev);
        QFETCH(QString, picture);
        StoryPage page;
        page.id = QStringLiteral("p1");
        page.text = QStringLiteral("月亮好大好亮，像一块甜甜的饼。");
        page.rev = rev;
        auto task = start(m_backend->redraw(QStringLiteral("再大一点"), page));
        // A redraw has no commit step, so the drawing delay alone must pass.
        m_clock->advance(FakeStoryBackend::kDrawDelayMs - 1);
        QVERIFY(!task.done());
        m_clock->advance(1);
        QVERIFY(task.done());
        const DrawnPage &drawnPage = drawnOf(task.result());
        QCOMPARE(drawnPage.imageRevision, rev + 1);
        QCOMPARE(drawnPage.illustrationUrl, picture);
        QCOMPARE(drawnPage.id, QStringLiteral("p1"));
        // No text is returned because a redraw replaces just the picture. The page keeps its id,
        // and there is no next question either.
        QCOMPARE(drawnPage.text, std::nullopt);
        QCOMPARE(drawnPage.comment, QStringLiteral("画好了！这张怎么样？"));
        QVERIFY(drawnPage.nextQuestion.isEmpty());
    }

    void recorderTakes()
    {
        FakeRecorder recorder(m_state);
        QCOMPARE(runTaskFor(recorder.ensurePermission()), std::optional(true));
        // The answer follows the state at the time of asking, so the same recorder now refuses.
        // The takes below still run, which shows that start() does not check the permission
        // itself.
        m_state->setDemoMicPermission(false);
        QCOMPARE(runTaskFor(recorder.ensurePermission()), std::optional(false));

        QSignalSpy levels(&recorder, &RecorderPort::levels);
        auto short_ = start(recorder.start());
        QVERIFY(short_.done());
        m_clock->advance(500);
        const auto first = start(recorder.stop());
        QVERIFY(first.done());
        QCOMPARE(first.result().duration, std::chrono::milliseconds(500));
        QVERIFY(!first.result().hasSpeech);
        // The clock has not moved since stop(), so the id carries the time the take ended, not the
        // time it began 500 ms earlier.
        QCOMPARE(first.result().id, QStringLiteral("rec-%1").arg(m_clock->nowMs()));
        QVERIFY(!first.result().path);
        // Integer division: a level is reported for each full interval, and a started one that
        // stop() cuts off gives none.
        QCOMPARE(levels.size(), 500 / FakeRecorder::kLevelIntervalMs);
        m_clock->advance(1000);
        QCOMPARE(levels.size(), 500 / FakeRecorder::kLevelIntervalMs);  // stopped takes are quiet

        levels.clear();
        auto longer = start(recorder.start());
        m_clock->advance(6000);
        const auto second = start(recorder.stop());
        // 6000 ms count as speech and 500 ms did not; the limit lies somewhere between the two.
        QVERIFY(second.result().hasSpeech);
        QCOMPARE(levels.size(), 6000 / FakeRecorder::kLevelIntervalMs);
        for (int i = 0; i < levels.size(); ++i) {
            const double level = levels.at(i).first().toDouble();
            // Reading i arrives (i + 1) intervals after the start, since the first one comes after
            // a full interval. Readings before kLoudForMs must be loud, and one exactly at that
            // time is already quiet.
            const bool loud = (i + 1) * FakeRecorder::kLevelIntervalMs < FakeRecorder::kLoudForMs;
            QVERIFY2(loud ? level >= 0.35 && level < 1.0 : level >= 0 && level < 0.05,
                     qPrintable(QStringLiteral("level %1 at reading %2").arg(level).arg(i)));
        }

        // Joining keeps the id of the first part and adds the durations, 500 + 6000 = 6500 ms. One
        // part with speech is enough for the whole to have speech.
        const auto joined = start(recorder.join({first.result(), second.result()}));
        QCOMPARE(joined.result().id, first.result().id);
        QCOMPARE(joined.result().duration, std::chrono::milliseconds(6500));
        QVERIFY(joined.result().hasSpeech);
    }

    // Stopping a recorder that was not started ends normally with a take of zero length, so a
    // caller needs no check of its own.
    void stopBeforeStartIsAnEmptyTake()
    {
        FakeRecorder recorder(m_state);
        const auto take = start(recorder.stop());
        QCOMPARE(take.result().duration, std::chrono::milliseconds(0));
        QVERIFY(!take.result().hasSpeech);
    }

    void narratorPacesItsProgress()
    {
        FakeNarrator narrator;
        QList<int> progress;
        auto task = start(narrator.speak(QStringLiteral("小兔子望着月亮想去看"), [&](int n) { progress << n; }));
        QVERIFY(narrator.speaking());
        // The line has ten characters, one report each. A millisecond before the end nine have
        // been reported; the last millisecond brings both the tenth report and the end of the
        // task.
        m_clock->advance(FakeNarrator::kCharacterMs * 10 - 1);
        settle();
        QVERIFY(!task.done());
        QCOMPARE(progress, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
        m_clock->advance(1);
        settle();
        QVERIFY(task.done());
        QCOMPARE(progress.last(), 10);
        QVERIFY(!narrator.speaking());
        // A finished utterance leaves no timer behind that could report progress into a later one.
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void narratorCountsCodePoints()
    {
        FakeNarrator narrator;
        int last = -1;
        auto task = start(narrator.play(QStringLiteral("https://cdn.example/a.mp3"),
                                        QString::fromUcs4(U"\U0001F430\U0001F319"), {},
                                        {.onProgress = [&](int n) { last = n; }}));
        m_clock->advance(FakeNarrator::kCharacterMs * 2);
        settle();
        QVERIFY(task.done());
        QCOMPARE(last, 2);

        // Empty text also has to end by itself, within the time of one character, or the caller
        // would wait forever.
        auto empty = start(narrator.speak(QString()));
        m_clock->advance(FakeNarrator::kCharacterMs);
        settle();
        QVERIFY(empty.done());
    }

    // Whoever awaits an interrupted line must be resumed, so being replaced or stopped ends the
    // task just as finishing does. The clock moves by one character only, so neither line can have
    // ended by time.
    void stoppingCompletesTheUtterance()
    {
        FakeNarrator narrator;
        auto first = start(narrator.speak(QStringLiteral("很长很长的一句话")));
        m_clock->advance(FakeNarrator::kCharacterMs);
        // A new line stops the running one.
        auto second = start(narrator.speak(QStringLiteral("第二句")));
        settle();
        QVERIFY(first.done());
        QVERIFY(!second.done());
        narrator.stop();
        settle();
        QVERIFY(second.done());
        QCOMPARE(m_clock->pendingTimers(), 0);
        narrator.stop();  // nothing left to stop
    }

    void narratorUsesTheSystemVoiceWhenThereIsOne()
    {
        // DeviceVoice keeps its state in statics. It is reset here and again at the end, so that
        // the voice set up here does not reach the tests that expect the paced narrator.
        DeviceVoice::resetForTesting();
        FakePlatform platform;
        auto factory = std::make_unique<FakeTextToSpeechFactory>();
        // Taken before the factory is moved into the registry, which owns it from then on; valid
        // as long as platform exists.
        FakeTextToSpeechFactory *voices = factory.get();
        platform.registry().registerTextToSpeech(std::move(factory));
        waitForTask(DeviceVoice::init());
        QVERIFY(DeviceVoice::available());

        FakeNarrator narrator;
        int last = -1;
        auto task = start(narrator.speak(QStringLiteral("小兔子"), [&](int n) { last = n; }));
        QCOMPARE(voices->voice()->spoken(), QStringList{QStringLiteral("小兔子")});
        // False although a line is running: speaking() stays off while the system voice carries
        // the line.
        QVERIFY(!narrator.speaking());
        voices->voice()->finish();
        settle();
        QVERIFY(task.done());
        // The fake voice reported no progress of its own, so the full length of 3 comes from the
        // end of the utterance.
        QCOMPARE(last, 3);

        auto stopped = start(narrator.speak(QStringLiteral("第二句")));
        narrator.stop();
        settle();
        QVERIFY(voices->voice()->calls().contains(QStringLiteral("stop")));
        QVERIFY(stopped.done());
        DeviceVoice::resetForTesting();
    }
};

PELLORIA_GUILESS_TEST(TestDemoServices)

}  // namespace tst_demo_services

#include "tst_demo_services.moc"
