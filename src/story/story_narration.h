#pragma once

#include "base/clock.h"
#include "base/one_shot.h"
#include "story/story_phase.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class StorySessionController;

// The one serial speech queue of a story visit. Lines never overlap; a line
// whose turn comes after the visit left the phase it was queued in (or after
// the controller was disposed or began to leave) is skipped. On top of it,
// filler lines keep the guide talking during long waits: one opening line at
// once, then loop lines at a fixed period while the phase stays in the run's set.
//
// Owned by the controller; the controller's speaking flag is set and cleared
// only here. Timers are bound to the controller and run on the project clock.
class StoryNarration
{
public:
    using Action = std::function<QCoro::Task<>()>;
    using Check = std::function<bool()>;

    static constexpr int kFillerPeriodMs = 5500;
    static constexpr int kCompletionFillerPeriodMs = 6000;

    // The filler tables.
    static const QStringList kTranscribeOpening;
    static const QStringList kTranscribeLoop;
    static const QStringList kDrawOpening;
    static const QStringList kDrawLoop;
    static const QStringList kRedrawOpening;
    static const QStringList kChangeRequestOpening;
    static const QStringList kCompletionOpening;
    static const QStringList kCompletionLoop;
    // The single opening line of a drawing that resumes a stored answer.
    static const QString kDrawResumedLine;

    // notify is the controller's notify-listeners operation.
    StoryNarration(StorySessionController *controller, std::function<void()> notify);
    ~StoryNarration();

    StoryNarration(const StoryNarration &) = delete;
    StoryNarration &operator=(const StoryNarration &) = delete;

    // Every filler text, table by table in the order above (21 lines): what
    // the narrator is warmed with at the start of a visit.
    [[nodiscard]] static QStringList fillerLines();

    // Queues an action that speaks. The returned completion fires when the
    // utterance ended, failed or was skipped; it never fails.
    Completion speak(Action action, Check valid = {});

    // Starts a filler run, replacing the running one.
    void startFillers(QStringList opening, QStringList loop, std::vector<StoryPhase> phases,
                      int every = kFillerPeriodMs);
    // Ends the running filler run; its lines still queued are dropped.
    void stopFillers();
    // A filler loop timer exists and runs.
    [[nodiscard]] bool hasFillers() const { return m_fillerTimer.isActive(); }

    // Completion of the last queued utterance.
    [[nodiscard]] Completion tail() const { return m_tail; }
    // The queue holds nothing still to say.
    [[nodiscard]] bool idle() const { return m_tail.isComplete(); }
    // Awaits until the queue is empty, including lines queued while waiting.
    QCoro::Task<> drained();

    // Tests pick the opening lines deterministically.
    void seedRandom(quint32 seed) { m_random.seed(seed); }

private:
    static QCoro::Task<> runStep(QPointer<StorySessionController> controller, Completion previous, Completion mine,
                                 StoryPhase phase, Action action, Check valid);

    struct FillerRun
    {
        int generation = 0;
        std::vector<StoryPhase> phases;
        QStringList loop;
        int position = 0;
    };

    [[nodiscard]] bool runIsLive(const FillerRun &run) const;
    void sayOne(const FillerRun &run, const QString &text, bool firstLine = false);
    void onFillerTick(const std::shared_ptr<FillerRun> &run);

    StorySessionController *m_controller;
    std::function<void()> m_notify;
    Completion m_tail = Completion::done();
    ClockTimer m_fillerTimer;
    ClockTimer m_openingTimer;
    int m_fillerGeneration = 0;
    QRandomGenerator m_random;
};
