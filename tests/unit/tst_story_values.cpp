/*
 * Pins the small value types that the story code exchanges with speech recognition, page drawing
 * and the recorder. It covers what counts as an empty transcript, the defaults of fields left
 * unset, the numeric order of the confirm intents and the two kinds of page outcome. A scripted
 * recorder stands behind the RecorderPort interface to show that levels arrive as a signal of the
 * base class.
 */
#include "story/services.h"

#include "test_runner.h"
#include "wait_for_task.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_story_values {

namespace {
// The smallest recorder: what a story session sees of any implementation.
class ScriptedRecorder : public RecorderPort
{
public:
    QCoro::Task<bool> ensurePermission() override { co_return true; }
    QCoro::Task<void> start() override
    {
        // Emitted before the coroutine finishes, so a listener has to be connected before start()
        // is called.
        emit levels(0.25);
        co_return;
    }
    QCoro::Task<RecordingResult> stop() override
    {
        co_return RecordingResult{.id = QStringLiteral("rec-1"),
                                  .duration = std::chrono::milliseconds(1500),
                                  .hasSpeech = true};
    }
    void discard(RecordingResult) override {}
    // Needs at least one take, since first() on an empty list is not allowed.
    QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) override { co_return takes.first(); }
};
}  // namespace

class TestStoryValues : public QObject
{
    Q_OBJECT
private slots:
    void transcriptEmpty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("empty");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("spaces only") << "   " << true;
        QTest::newRow("tabs and newline") << "\t\n " << true;
        // U+3000 is the full-width space of Chinese text; a check for ASCII blanks alone would
        // take it for speech.
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << true;
        // Blanks around words do not make a transcript empty.
        QTest::newRow("words") << " 小熊 " << false;
    }
    void transcriptEmpty()
    {
        QFETCH(QString, text);
        QFETCH(bool, empty);
        QCOMPARE(Transcript(text, 0.5).empty(), empty);
    }

    void transcriptDefaults()
    {
        const Transcript plain(QStringLiteral("小熊去河边"), 0.9);
        QCOMPARE(plain.confidence(), 0.9);
        QVERIFY(plain.complete());
        QCOMPARE(plain.intent(), ConfirmIntent::none);
        // The optional fields hold no value unless given, which is different from holding an empty
        // string.
        QVERIFY(!plain.ack() && !plain.raw() && !plain.recordingId());

        const Transcript named(QStringLiteral("对"), 1.0, {.complete = false, .intent = ConfirmIntent::yes});
        QVERIFY(!named.complete());
        QCOMPARE(named.intent(), ConfirmIntent::yes);
        QVERIFY(plain != named);
    }

    void confirmIntentOrder()
    {
        // The numbers are fixed here so that reordering the enumerators, or adding one in between,
        // fails the test.
        QCOMPARE(int(ConfirmIntent::yes), 0);
        QCOMPARE(int(ConfirmIntent::no), 1);
        QCOMPARE(int(ConfirmIntent::content), 2);
        QCOMPARE(int(ConfirmIntent::none), 3);
    }

    void pageOutcomeKinds()
    {
        const PageOutcome done = PageDone{
            DrawnPage{.id = QStringLiteral("p1"), .illustrationUrl = QStringLiteral("forest")}};
        QVERIFY(std::holds_alternative<PageDone>(done));
        // The page above leaves imageRevision unset, so this checks its default of 1.
        QCOMPARE(std::get<PageDone>(done).page.imageRevision, 1);
        const PageOutcome failed = PageFailed{.network = true};
        QVERIFY(std::get<PageFailed>(failed).network);
        // Variants holding different alternatives are unequal whatever is in them.
        QVERIFY(done != failed);
    }

    void recorderLevelsAreASignal()
    {
        ScriptedRecorder recorder;
        RecorderPort &port = recorder;
        // Spies through the base reference, as a caller that knows only the port would connect,
        // and before start(), which emits the level.
        QSignalSpy spy(&port, &RecorderPort::levels);
        waitForTask(port.start());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toDouble(), 0.25);
        const RecordingResult take = waitForTask(port.stop());
        QCOMPARE(take.duration, std::chrono::milliseconds(1500));
        // The recorder leaves path unset, so the result must report no path.
        QVERIFY(!take.path);
    }
};

PELLORIA_GUILESS_TEST(TestStoryValues)

}  // namespace tst_story_values

#include "tst_story_values.moc"
