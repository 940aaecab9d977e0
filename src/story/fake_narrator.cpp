#include "story/fake_narrator.h"

#include "base/detached_task.h"
#include "base/signal_or_gone.h"
#include "core/device_voice.h"

#include <QPointer>

#include <algorithm>
#include <memory>

FakeNarrator::FakeNarrator(QObject *parent)
    : NarratorPort(parent)
{}

QCoro::Task<void> FakeNarrator::speak(QString text, Progress onProgress)
{
    stop();
    if (DeviceVoice::available()) {
        auto spoken = DeviceVoice::speak(std::move(text), std::move(onProgress));
        co_await std::move(spoken);
        co_return;
    }
    // No voice yet: the line waits for it while it comes up, and the guide
    // shows it being said meanwhile.
    detachedTask(DeviceVoice::speak(text), "a line for the system voice to come");

    const quint64 utterance = ++m_utterances;
    m_pendingSpeech = utterance;
    const int total = int(text.toUcs4().size());
    auto count = std::make_shared<int>(0);
    m_timer = Clock::instance().repeating(kCharacterMs, this, [this, utterance, total, count, onProgress] {
        *count += 1;
        if (onProgress)
            onProgress(std::min(*count, total));
        // The callback may have stopped this utterance or started another.
        if (*count >= total && m_pendingSpeech == utterance) {
            m_timer.cancel();
            m_pendingSpeech.reset();
            emit utteranceEnded(utterance);
        }
    });

    QPointer<FakeNarrator> self = this;
    while (self) {
        const std::optional<quint64> ended = co_await signalOrGone(this, &FakeNarrator::utteranceEnded);
        if (!ended || *ended == utterance)
            break;  // gone, or this utterance ended
    }
}

QCoro::Task<void> FakeNarrator::play(std::optional<QString>, QString text, QList<int>, PlayOptions options)
{
    auto spoken = speak(std::move(text), std::move(options.onProgress));
    co_await std::move(spoken);
}

QCoro::Task<void> FakeNarrator::warm(QStringList)
{
    co_return;
}

void FakeNarrator::stop()
{
    m_timer.cancel();
    if (const std::optional<quint64> utterance = std::exchange(m_pendingSpeech, std::nullopt))
        emit utteranceEnded(*utterance);
    // Also drops a line still waiting for the voice.
    detachedTask(DeviceVoice::stop(), "stopping the system voice");
}
