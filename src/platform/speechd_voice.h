#pragma once

#include "platform/text_to_speech_voice.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// TextToSpeechVoice on speech-dispatcher through its own client library
// (libspeechd), the speech service of Linux desktops. The text goes as SSML
// with an index mark at every word boundary (every Chinese character is a
// word), so progress() follows the line as it is heard; the message's end and
// cancel events end it. The library reports on a thread of its own: each
// event is handed to the voice's thread, and an event that arrives once the
// voice is gone reaches nothing.
class SpeechdVoice final : public TextToSpeechVoice
{
    Q_OBJECT
public:
    // An open connection with its notifications on; made by
    // SpeechdVoiceFactory. Defined in the .cpp.
    struct Link;

    explicit SpeechdVoice(std::unique_ptr<Link> link, QObject *parent = nullptr);
    // Cancels what it still says and closes the connection; events of the
    // connection's thread stop before the voice's members go.
    ~SpeechdVoice() override;

    // Each throws PlatformError when speech-dispatcher refuses the value.
    // The language's first subtag is speech-dispatcher's language ("zh"); the
    // synthesiser speaks it with its own voice for it.
    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool reportsProgress() const override { return true; }

    // text as SSML: escaped, with <mark name="N"/> at every word boundary
    // inside it, N its offset in UTF-16 code units.
    [[nodiscard]] static QString markedSsml(const QString &text);

    // Events of the connection's thread, handed to the voice's.
    enum class Event { end, cancel, mark };
    // Called on the connection's thread: hands the event to the voice of
    // that client, if it still exists. Never throws.
    static void route(size_t client, Event event, size_t message, const char *mark) noexcept;

private:
    void onEvent(Event event, qint64 message, const QByteArray &mark);

    std::unique_ptr<Link> m_link;
    QString m_language;
    qint64 m_message = -1;  // the message being spoken, -1 when none
    int m_lastMark = 0;
};

class SpeechdVoiceFactory final : public TextToSpeechFactory
{
public:
    // Connects on the calling thread, blocking while speech-dispatcher starts.
    [[nodiscard]] std::unique_ptr<TextToSpeechVoice> create() override;
    // Connects on a worker thread (speech-dispatcher may first have to start
    // and load its synthesisers); the voice arrives on the calling thread.
    [[nodiscard]] QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() override;

    // Whether a connection is still being made on a worker thread. The process must not run its exit-time destructors
    // under it (see the host's main).
    [[nodiscard]] static bool making();

    // The environment speech-dispatcher is started with when no service
    // answers: this process's, less the locale variables that name a locale
    // the machine lacks (LANG becomes C.UTF-8): speech-dispatcher refuses to
    // start under one, and a desktop's LANG=zh_CN.UTF-8 without that locale
    // built is not rare.
    [[nodiscard]] static QProcessEnvironment
    serviceEnvironment(QProcessEnvironment environment, const std::function<bool(const QString &)> &localeExists);
};
