#pragma once

#include "platform/text_to_speech_voice.h"
// After the Qt headers: moc cannot parse <coroutine> read before them.
#include "base/one_shot.h"

#include <QPointer>
#include <QStringList>

#include <memory>

// A system voice that speaks nothing and records what it was asked. speak()
// returns at once; the test ends an utterance with finish(), cancel() or
// fail(). stop() reports cancelled() when an utterance is running.
class FakeTextToSpeechVoice final : public TextToSpeechVoice
{
    Q_OBJECT
public:
    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;

    // "language zh-CN", "rate 0.595", "pitch 1.18", "volume 1", "speak <text>", "stop".
    [[nodiscard]] QStringList calls() const { return m_calls; }
    [[nodiscard]] QStringList spoken() const;
    [[nodiscard]] bool speaking() const { return m_speaking; }

    void reportProgress(int start, int end) { emit progress(start, end); }
    void finish();
    void fail(const QString &message = QStringLiteral("voice failed"));

    // Refuse this language (a missing voice).
    void refuseLanguage(const QString &language) { m_refused = language; }
    // speak() throws.
    void setSpeakThrows(bool throws) { m_speakThrows = throws; }
    // speak() and stop() answer only once released (a busy speech service);
    // a stop stops the utterance then, if it is still the one said when it
    // was asked.
    void holdAnswers()
    {
        m_answersHeld = true;
        m_answer = Completion();
    }
    void releaseAnswers()
    {
        m_answersHeld = false;
        m_answer.complete();
    }

private:
    QStringList m_calls;
    QString m_refused;
    bool m_speaking = false;
    bool m_speakThrows = false;
    bool m_answersHeld = false;
    int m_utterances = 0;
    Completion m_answer;
};

class FakeTextToSpeechFactory final : public TextToSpeechFactory
{
public:
    [[nodiscard]] std::unique_ptr<TextToSpeechVoice> create() override;
    // create(), unless held: then the voice comes when released (a speech
    // service that is slow to start, or never does).
    [[nodiscard]] QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() override;
    void holdMaking() { m_held = true; }
    void releaseMaking()
    {
        m_held = false;
        m_released.complete();
    }
    // How often make() was called.
    [[nodiscard]] int makes() const { return m_makes; }

    // The last voice made, nullptr before.
    [[nodiscard]] FakeTextToSpeechVoice *voice() const { return m_voice.data(); }
    // The next voice refuses this language.
    void refuseLanguage(const QString &language) { m_refused = language; }
    // create() throws.
    void setBroken(bool broken) { m_broken = broken; }

private:
    QPointer<FakeTextToSpeechVoice> m_voice;
    QString m_refused;
    bool m_broken = false;
    bool m_held = false;
    Completion m_released;
    int m_makes = 0;
};
