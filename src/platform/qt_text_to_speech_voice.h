#pragma once

#include "platform/text_to_speech_voice.h"

class QTextToSpeech;

// TextToSpeechVoice on QTextToSpeech's default engine. Qt 6.4 reports no
// word boundaries, so no progress() arrives; the end does.
class QtTextToSpeechVoice final : public TextToSpeechVoice
{
    Q_OBJECT
public:
    // Throws PlatformError when the engine cannot start. Making the engine
    // blocks: speech-dispatcher takes seconds to answer the first time.
    explicit QtTextToSpeechVoice(QObject *parent = nullptr);

    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;

private:
    QTextToSpeech *m_tts;
    bool m_speaking = false;
    bool m_stopping = false;
};

class QtTextToSpeechFactory final : public TextToSpeechFactory
{
public:
    [[nodiscard]] std::unique_ptr<TextToSpeechVoice> create() override;
    // Makes the voice on a worker thread (the speech service may first have
    // to start and list its voices, for seconds), then hands it to the
    // calling thread.
    [[nodiscard]] QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() override;

    // Whether a voice is still being made on a worker thread. The process
    // must not run its exit-time destructors under it (see the host's main).
    [[nodiscard]] static bool making();
};
