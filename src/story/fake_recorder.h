#pragma once

#include "base/clock.h"
#include "story/recorder_port.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

#include <optional>

class AppState;

// The microphone of the demonstration mode: no sound is captured. A take
// gives loud levels for its first 4.2 s and quiet ones afterwards, so that
// the story session's speech detection ends it on its own; a take longer than
// 0.7 s counts as speech. AppState::demoMicPermission() answers the permission.
class FakeRecorder : public RecorderPort
{
    Q_OBJECT
public:
    static constexpr int kLevelIntervalMs = 90;
    static constexpr int kLoudForMs = 4200;
    static constexpr int kSpeechAfterMs = 700;

    // app is not owned; it outlives the services.
    explicit FakeRecorder(AppState *app, QObject *parent = nullptr);

    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<void> start() override;
    QCoro::Task<RecordingResult> stop() override;
    void discard(RecordingResult take) override;
    QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) override;

private:
    void emitLevel();

    QPointer<AppState> m_app;
    ClockTimer m_timer;
    std::optional<QDateTime> m_startedAt;
    QRandomGenerator m_random;
};
