/*
 * Simulates takes from the clock alone: start() notes the time and begins the level ticks, stop()
 * cancels them and measures the take from that time, and join() folds several takes into one. The
 * results carry an id, a duration and a speech flag but no sound, so discard() has nothing to
 * release.
 */
#include "story/fake_recorder.h"

#include "data/app_state.h"

#include <chrono>

FakeRecorder::FakeRecorder(AppState *app, QObject *parent)
    : RecorderPort(parent)
    , m_app(app)
    , m_random(QRandomGenerator::global()->generate())
{}

QCoro::Task<bool> FakeRecorder::ensurePermission()
{
    co_return m_app && m_app->demoMicPermission();
}

QCoro::Task<void> FakeRecorder::start()
{
    m_startedAt = Clock::instance().now();
    m_timer.cancel();
    m_timer = Clock::instance().repeating(kLevelIntervalMs, this, [this] { emitLevel(); });
    co_return;
}

void FakeRecorder::emitLevel()
{
    const qint64 elapsed = m_startedAt ? m_startedAt->msecsTo(Clock::instance().now()) : 0;
    const double random = m_random.generateDouble();
    // In the loud phase a random 0.5 gives 0.675 and the level stays at 0.35 or more; from 4200 ms
    // on it stays below 0.05.
    emit levels(elapsed < kLoudForMs ? 0.35 + 0.65 * random : 0.05 * random);
}

QCoro::Task<RecordingResult> FakeRecorder::stop()
{
    m_timer.cancel();
    const QDateTime now = Clock::instance().now();
    const std::chrono::milliseconds duration(m_startedAt ? m_startedAt->msecsTo(now) : 0);
    RecordingResult take;
    take.id = QStringLiteral("rec-") + QString::number(now.toMSecsSinceEpoch());
    take.duration = duration;
    // The comparison is strict: a take of exactly 700 ms is still silence.
    take.hasSpeech = duration.count() > kSpeechAfterMs;
    co_return take;
}

void FakeRecorder::discard(RecordingResult) {}

QCoro::Task<RecordingResult> FakeRecorder::join(QList<RecordingResult> takes)
{
    // The joined take goes by the first take's id, and one take with speech is enough; an empty
    // list gives a default result.
    RecordingResult joined;
    if (!takes.isEmpty())
        joined.id = takes.first().id;
    for (const RecordingResult &take : takes) {
        joined.duration += take.duration;
        joined.hasSpeech = joined.hasSpeech || take.hasSpeech;
    }
    co_return joined;
}
