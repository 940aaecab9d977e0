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
// cancel events end it.
//
// Every call of the library waits for speech-dispatcher's answer, which a
// busy or stuck service may hold back for seconds or for good. They all run
// on the voice's own thread, one after another in the order they were asked
// for, and never on the thread the voice lives on: each command hands that
// thread back at once and completes there once the service has answered. A
// line still waiting there when a newer line or a stop is asked for is
// dropped unsaid. The library reports on a thread of its own: each event
// goes through the voice's thread, which knows the message being spoken, to
// the thread the voice lives on; an event that arrives once the voice is gone
// reaches nothing.
class SpeechdVoice final : public TextToSpeechVoice
{
    Q_OBJECT
public:
    // An open connection with its notifications on. Defined in the .cpp.
    struct Link;
    // The voice's own thread and what it shares with the voice; made by
    // SpeechdVoiceFactory. Defined in the .cpp.
    struct Worker;

    explicit SpeechdVoice(std::shared_ptr<Worker> worker, QObject *parent = nullptr);
    // Returns at once: the voice's thread cancels what it still says and
    // closes the connection, and nothing of it reaches this object any more.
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

    // Events of the connection's thread.
    enum class Event { end, cancel, mark };
    // Called on the connection's thread: hands the event to the thread of
    // the voice of that client, if it still exists. Never throws.
    static void route(size_t client, Event event, size_t message, const char *mark) noexcept;

private:
    // What the voice's thread makes of an event of line (a speak()'s number).
    void onEvent(Event event, quint64 line, int from, int to);

    std::shared_ptr<Worker> m_worker;
    quint64 m_requests = 0;  // speak() and stop() calls so far
    quint64 m_line = 0;      // the number of the newest speak()
};

class SpeechdVoiceFactory final : public TextToSpeechFactory
{
public:
    // Connects on the calling thread, blocking while speech-dispatcher starts.
    [[nodiscard]] std::unique_ptr<TextToSpeechVoice> create() override;
    // Connects on the voice's own thread (speech-dispatcher may first have to
    // start and load its synthesisers); the voice arrives on the calling thread.
    [[nodiscard]] QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() override;

    // Whether a connection is still being made on a voice's thread. The process must not run its exit-time destructors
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
