#pragma once

#include "base/clock.h"
#include "story/narrator_port.h"

#include <optional>

// The narrator of the demonstration mode: the system voice when there is one,
// otherwise a simulated voice that reports one more character every 243 ms on
// the project clock. Prepared narration audio is never played: play() speaks
// the text. A finished or stopped simulated utterance completes its speak()
// on the next turn of the event loop.
class FakeNarrator : public NarratorPort
{
    Q_OBJECT
public:
    // 170 ms per character at 0.7 of the normal pace, rounded.
    static constexpr int kCharacterMs = 243;

    explicit FakeNarrator(QObject *parent = nullptr);

    QCoro::Task<void> speak(QString text, Progress onProgress = {}) override;
    QCoro::Task<void> play(std::optional<QString> url, QString text, QList<int> characterTimings,
                           PlayOptions options = {}) override;
    QCoro::Task<void> warm(QStringList lines) override;
    void stop() override;

    // Whether a simulated utterance is running.
    [[nodiscard]] bool speaking() const { return m_pendingSpeech.has_value(); }

signals:
    // The simulated utterance with this number ended (finished or stopped).
    void utteranceEnded(quint64 utterance);

private:
    ClockTimer m_timer;
    // The number of the running simulated utterance.
    std::optional<quint64> m_pendingSpeech;
    quint64 m_utterances = 0;
};
