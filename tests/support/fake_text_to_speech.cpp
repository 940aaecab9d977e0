/*
 * Each command is added to one call log before anything else happens, so a command that then
 * throws is still on record. Running speech is a single flag: speak() sets it, and finish(),
 * fail() or stop() clear it before they emit, so a slot already finds the voice quiet. Held
 * answers suspend speak() and stop() on a completion that the test releases; the factory holds
 * make() in the same way.
 */
#include "fake_text_to_speech.h"

#include "platform/platform_error.h"

QCoro::Task<> FakeTextToSpeechVoice::setLanguage(QString language)
{
    m_calls << QStringLiteral("language ") + language;
    if (language == m_refused)
        throw PlatformError(QStringLiteral("no voice for %1").arg(language));
    co_return;
}

QCoro::Task<> FakeTextToSpeechVoice::setSpeechRate(double rate)
{
    m_calls << QStringLiteral("rate %1").arg(rate);
    co_return;
}

QCoro::Task<> FakeTextToSpeechVoice::setPitch(double pitch)
{
    m_calls << QStringLiteral("pitch %1").arg(pitch);
    co_return;
}

QCoro::Task<> FakeTextToSpeechVoice::setVolume(double volume)
{
    m_calls << QStringLiteral("volume %1").arg(volume);
    co_return;
}

QCoro::Task<> FakeTextToSpeechVoice::speak(QString text)
{
    m_calls << QStringLiteral("speak ") + text;
    if (m_speakThrows)
        throw PlatformError(QStringLiteral("cannot speak"));
    m_speaking = true;
    ++m_utterances;
    if (m_answersHeld) {
        // The local copy keeps this call on the completion it began with, even if holdAnswers()
        // assigns a new one meanwhile.
        const Completion answer = m_answer;
        co_await answer;
    }
}

QCoro::Task<> FakeTextToSpeechVoice::stop()
{
    m_calls << QStringLiteral("stop");
    if (m_answersHeld) {
        // Stops what was said when it was asked, as a service that takes its
        // commands in order does.
        const int utterance = m_utterances;
        const Completion answer = m_answer;
        co_await answer;
        // Asked at utterance 1 and resumed at 2, this stop leaves the newer utterance running and
        // emits nothing.
        if (utterance != m_utterances)
            co_return;
    }
    if (m_speaking) {
        m_speaking = false;
        emit cancelled();
    }
    co_return;
}

QStringList FakeTextToSpeechVoice::spoken() const
{
    QStringList texts;
    for (const QString &call : m_calls) {
        if (call.startsWith(QLatin1String("speak ")))
            texts << call.mid(6);
    }
    return texts;
}

void FakeTextToSpeechVoice::finish()
{
    m_speaking = false;
    emit finished();
}

void FakeTextToSpeechVoice::fail(const QString &message)
{
    m_speaking = false;
    emit failed(message);
}

std::unique_ptr<TextToSpeechVoice> FakeTextToSpeechFactory::create()
{
    if (m_broken)
        throw PlatformError(QStringLiteral("no speech engine"));
    auto voice = std::make_unique<FakeTextToSpeechVoice>();
    voice->refuseLanguage(m_refused);
    // The caller owns the voice; this QPointer turns null when it is destroyed.
    m_voice = voice.get();
    return voice;
}

QCoro::Task<std::unique_ptr<TextToSpeechVoice>> FakeTextToSpeechFactory::make()
{
    // Counted before the wait, so a held make() already shows in makes().
    ++m_makes;
    if (m_held) {
        const Completion released = m_released;
        co_await released;
    }
    co_return create();
}
