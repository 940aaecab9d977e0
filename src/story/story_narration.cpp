/*
 * Speaks the guide's lines one at a time and fills waits with short remarks. speak() chains each
 * line behind m_tail, and runStep() waits for the previous one, then drops the line if the phase
 * has changed or the controller is leaving. startFillers() replaces any earlier run with one
 * opening line and a repeating loop, whose lines join the same queue. m_fillerGeneration tells a
 * current run from a replaced one, both when a timer fires and when a queued line's turn comes.
 */
#include "story/story_narration.h"

#include "base/log.h"
#include "story/story_controller.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>

const QStringList StoryNarration::kTranscribeOpening{
    QStringLiteral("嗯嗯，我听到啦！"),
    QStringLiteral("收到！让我想一想。"),
    QStringLiteral("好嘞，我仔细听一听。"),
};
const QStringList StoryNarration::kTranscribeLoop{
    QStringLiteral("马上就好～"),
    QStringLiteral("我在认真想呢。"),
};
const QStringList StoryNarration::kDrawOpening{
    QStringLiteral("好的，下面我把这个场景画出来！"),
    QStringLiteral("好嘞，我这就拿起画笔！"),
    QStringLiteral("收到！我开始画啦！"),
};
const QStringList StoryNarration::kDrawLoop{
    QStringLiteral("先画一个轮廓……"),           QStringLiteral("再涂上好看的颜色……"),
    QStringLiteral("加一点小细节……"),           QStringLiteral("快好啦，再等我一下下！"),
    QStringLiteral("画画要慢慢来，马上就好！"),
};
const QStringList StoryNarration::kRedrawOpening{
    QStringLiteral("好，我重新画一张！"),
    QStringLiteral("没问题，换一张试试！"),
};
const QStringList StoryNarration::kChangeRequestOpening{
    QStringLiteral("好，我记下了！"),
    QStringLiteral("明白啦，让我想想怎么改。"),
};
const QStringList StoryNarration::kCompletionOpening{
    QStringLiteral("好，我把整个故事从头到尾串起来！"),
};
const QStringList StoryNarration::kCompletionLoop{
    QStringLiteral("一页一页连起来……"),
    QStringLiteral("再给故事加个好听的结尾……"),
    QStringLiteral("马上就装订好啦！"),
};
const QString StoryNarration::kDrawResumedLine = QStringLiteral("我们接着画上次讲的这一页。");

namespace {

// Completes the utterance's completion on every way out of its step,
// including a controller destroyed while the step waited.
struct CompleteOnExit
{
    Completion completion;
    ~CompleteOnExit() { completion.complete(); }
};

}  // namespace

// One queued utterance. A static coroutine holding only values: the
// controller may be gone when its turn comes.
QCoro::Task<> StoryNarration::runStep(QPointer<StorySessionController> controller, Completion previous, Completion mine,
                                      StoryPhase phase, Action action, Check valid)
{
    // Created before the first wait, so a dropped line also releases the one queued behind it;
    // otherwise the whole queue would stall.
    CompleteOnExit guard{mine};
    co_await previous;
    // The phase is the one in force when the line was queued. A question queued in ready is not
    // spoken once listening has begun.
    if (!controller || controller->disposed() || controller->exiting() || controller->phase() != phase)
        co_return;
    if (valid && !valid())
        co_return;
    controller->setSpeaking(true);
    try {
        // The action lives in this coroutine's frame, so what it captured outlasts the task it
        // returns.
        auto task = action();
        co_await std::move(task);
    } catch (const std::exception &e) {
        // A voice that fails ends its line; the queue goes on.
        qCDebug(lcStory).noquote() << "story line failed:" << e.what();
    } catch (...) {
        qCDebug(lcStory, "story line failed");
    }
    // The controller may have been destroyed while the voice was speaking, so the pointer is
    // tested again.
    if (controller)
        controller->setSpeaking(false);
}

StoryNarration::StoryNarration(StorySessionController *controller, std::function<void()> notify)
    : m_controller(controller)
    , m_notify(std::move(notify))
    , m_random(QRandomGenerator::global()->generate())
{}

StoryNarration::~StoryNarration()
{
    m_fillerTimer.cancel();
    m_openingTimer.cancel();
}

QStringList StoryNarration::fillerLines()
{
    return kTranscribeOpening + kTranscribeLoop + kDrawOpening + kDrawLoop + kRedrawOpening + kChangeRequestOpening
           + kCompletionOpening + kCompletionLoop;
}

Completion StoryNarration::speak(Action action, Check valid)
{
    const StoryPhase phase = m_controller->phase();
    Completion previous = m_tail;
    Completion mine;
    // The new line becomes the tail before its step starts, so anything queued from within that
    // step lands behind it.
    m_tail = mine;
    runStep(QPointer<StorySessionController>(m_controller), previous, mine, phase, std::move(action), std::move(valid));
    return mine;
}

QCoro::Task<> StoryNarration::drained()
{
    // The tail moves on while lines are queued behind the awaited one.
    QPointer<StorySessionController> controller(m_controller);
    // Tested again after each wait before m_tail is read, because the controller owns this object.
    while (controller) {
        const Completion tail = m_tail;
        if (tail.isComplete())
            co_return;
        co_await tail;
    }
}

void StoryNarration::stopFillers()
{
    ++m_fillerGeneration;
    m_fillerTimer.cancel();
    m_openingTimer.cancel();
}

bool StoryNarration::runIsLive(const FillerRun &run) const
{
    return !m_controller->disposed() && run.generation == m_fillerGeneration
           && std::find(run.phases.begin(), run.phases.end(), m_controller->phase()) != run.phases.end();
}

void StoryNarration::startFillers(QStringList opening, QStringList loop, std::vector<StoryPhase> phases, int every)
{
    stopFillers();
    auto run = std::make_shared<FillerRun>();
    // stopFillers() has already raised the count, so a run started at 4 gets 6, and timers or
    // lines holding an older number no longer match.
    run->generation = ++m_fillerGeneration;
    run->phases = std::move(phases);
    run->loop = std::move(loop);

    if (!opening.isEmpty()) {
        // The upper bound is exclusive: three openings give index 0, 1 or 2.
        const QString first = opening.at(int(m_random.bounded(quint32(opening.size()))));
        // After the step that started the run, so the opening line queues behind its prompt.
        m_openingTimer = Clock::instance().singleShot(0, m_controller,
                                                      [this, run, first] { sayOne(*run, first, true); });
    }
    if (!run->loop.isEmpty())
        m_fillerTimer = Clock::instance().repeating(std::max(every, 1), m_controller,
                                                    [this, run] { onFillerTick(run); });
}

void StoryNarration::onFillerTick(const std::shared_ptr<FillerRun> &run)
{
    if (!runIsLive(*run)) {
        // Cancels only its own timer. With a different generation, m_fillerTimer already belongs
        // to the newer run.
        if (run->generation == m_fillerGeneration)
            m_fillerTimer.cancel();
        return;
    }
    // Wraps round: with five lines, position 5 gives the first again. The position advances even
    // if sayOne() drops the line, so a dropped one waits for the next round.
    const QString line = run->loop.at(run->position % run->loop.size());
    ++run->position;
    sayOne(*run, line);
}

void StoryNarration::sayOne(const FillerRun &run, const QString &text, bool firstLine)
{
    if (!runIsLive(run))
        return;
    // A loop line that comes due while the guide speaks is dropped; an
    // opening line always waits its turn.
    if (m_controller->speaking() && !firstLine)
        return;
    // Copied out of the run, since the queued line may outlive it.
    const int generation = run.generation;
    const std::vector<StoryPhase> phases = run.phases;
    QPointer<StorySessionController> controller(m_controller);
    speak(
        [controller, text]() -> QCoro::Task<> {
            // The text is shown when its turn comes, not when it is queued, so the screen changes
            // together with the voice.
            controller->showLine(text);
            return controller->narrator()->speak(text);
        },
        [this, controller, generation, phases] {
            // Asked once more at the line's turn. The controller is tested first, because
            // m_fillerGeneration is gone once the controller is destroyed.
            return controller && generation == m_fillerGeneration
                   && std::find(phases.begin(), phases.end(), controller->phase()) != phases.end();
        });
}
