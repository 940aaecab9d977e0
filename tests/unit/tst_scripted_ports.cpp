// The scripted story ports end what waits on them when they are destroyed:
// a held line or a drawing nobody answered would otherwise keep its caller's
// coroutine suspended for good, with everything its frames hold.
#include "scripted_story_ports.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QTest>

#include <memory>
#include <optional>
#include <variant>

namespace tst_scripted_ports {

// Awaits a drawing and keeps its outcome.
QCoro::Task<> scriptedPortsKeepDrawing(QCoro::Task<PageOutcome> drawing,
                                       std::shared_ptr<std::optional<PageOutcome>> out)
{
    // The task is taken by value, so this coroutine's own frame keeps it alive across the wait.
    // The result goes through a shared pointer because it is read after the frame is finished. If
    // the awaited task throws, nothing is stored, and the has_value() check in the test below
    // tells that apart from an outcome.
    out->emplace(co_await std::move(drawing));
}

class TestScriptedPorts : public QObject
{
    Q_OBJECT

private slots:
    void narratorGoneEndsHeldLine()
    {
        auto narrator = std::make_unique<ScriptedNarrator>();
        // Set before the calls, since a QCoro task runs at once up to its first suspension.
        narrator->hold = true;
        RunningTask speaking(narrator->speak(QStringLiteral("从前有一只小兔子")));
        RunningTask playing(narrator->play(std::nullopt, QStringLiteral("它想去月亮上"), {}));
        QVERIFY(!speaking.done());
        QVERIFY(!playing.done());

        narrator.reset();
        QVERIFY(speaking.done());
        QVERIFY(playing.done());
        // Being done is not enough: a task that ended by an exception is done as well, so the held
        // play() must also have ended without an error.
        QVERIFY2(playing.outcome().ok(), qPrintable(playing.outcome().describe()));
    }

    void backendGoneFailsWaitingDrawings()
    {
        auto backend = std::make_unique<ScriptedStoryBackend>();
        auto answered = std::make_shared<std::optional<PageOutcome>>();
        auto drawn = std::make_shared<std::optional<PageOutcome>>();
        auto redrawn = std::make_shared<std::optional<PageOutcome>>();
        RunningTask first(scriptedPortsKeepDrawing(backend->drawPage(nullptr, 1, std::nullopt, std::nullopt,
                                                                     QStringLiteral("第1页。")),
                                                   answered));
        RunningTask second(scriptedPortsKeepDrawing(backend->drawPage(nullptr, 2, std::nullopt, std::nullopt,
                                                                      QStringLiteral("第2页。")),
                                                    drawn));
        RunningTask third(scriptedPortsKeepDrawing(backend->redraw(QStringLiteral("画大一点"), StoryPage{}), redrawn));
        QCOMPARE(backend->drawingsWaiting(), 3);

        // One answer settles one drawing, the one asked for first: page 1 gets this page, while
        // page 2 and the redraw stay waiting for the backend's end.
        const PageOutcome page = ScriptedStoryBackend::donePage(QStringLiteral("p1"), QStringLiteral("第1页。"));
        backend->answerDrawing(page);
        QVERIFY(first.done());
        QCOMPARE(answered->value(), page);

        backend.reset();
        QVERIFY(second.done());
        QVERIFY(third.done());
        for (const auto &outcome : {drawn, redrawn}) {
            QVERIFY(outcome->has_value());
            // Three layers are opened here: the shared pointer, the optional, then the address of
            // the variant that std::get_if needs. The has_value() check above must come first, as
            // dereferencing an empty optional is undefined.
            const auto *failed = std::get_if<PageFailed>(&**outcome);
            QVERIFY(failed);
            QVERIFY(failed->network);
        }
    }
};

PELLORIA_GUILESS_TEST(TestScriptedPorts)

}  // namespace tst_scripted_ports

#include "tst_scripted_ports.moc"
