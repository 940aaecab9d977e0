#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Where the sound server routes a take's recording stream, as far as it tells.
// Qt's device list says which microphones exist, but not which one a running
// stream records from nor which one the server takes as its default: the
// server may move the stream to a microphone that was just plugged in, or
// when the default changes, without Qt noticing.
struct InputRoute
{
    // The take's stream as the server has it: not seen yet, recording, or
    // ended by the server.
    enum class Stream { notSeen, recording, ended };
    Stream stream = Stream::notSeen;
    QByteArray streamInput;       // while recording: the input it records from
    bool inputSuspended = false;  // while recording: that input is suspended
    QByteArray defaultInput;      // the server's default input; empty when it has none
};

// A recording stream on the sound server: 16 kHz mono 16-bit samples from
// one input. It lives on the thread that opened it, which it never blocks:
// the server answers on a thread of its own, and what it says is handed over
// as stateChanged(), from that thread's event loop. Closing it (destroying
// it) never waits for the server either.
class InputCapture : public QObject
{
    Q_OBJECT
public:
    enum class State {
        starting,   // asked for; no samples have come yet
        recording,  // samples arrive (they came at least once)
        failed,     // the server refused it, or it could not start (error())
        ended,      // the server ended it after it had started
    };

    using QObject::QObject;
    ~InputCapture() override = default;

    [[nodiscard]] virtual State state() const = 0;
    // While recording and after: the input it records from.
    [[nodiscard]] virtual QByteArray input() const = 0;
    // Why it failed or ended; empty otherwise.
    [[nodiscard]] virtual QString error() const = 0;
    // The samples that arrived since the last call.
    [[nodiscard]] virtual QByteArray takeSamples() = 0;

signals:
    void stateChanged();
};

// Follows the recording streams of this process on the sound server. Its
// answers may lag the server by a moment; they never block.
class InputRouteWatch
{
public:
    virtual ~InputRouteWatch() = default;

    // Waits up to maxMs for the server's first answer (returns at once once
    // it has answered, or the connection failed); whether it has answered.
    virtual bool waitForFirstAnswer(int maxMs) = 0;
    // The server's default input now; none while it has not told yet.
    [[nodiscard]] virtual std::optional<QByteArray> defaultInput() = 0;
    // From now on, route() is about the next recording stream this process
    // opens (the one a take has just started).
    virtual void follow() = 0;
    // What the server says of the followed stream; none while it has not
    // answered at all.
    [[nodiscard]] virtual std::optional<InputRoute> route() = 0;

    // The server's inputs now; none while it has not told yet.
    [[nodiscard]] virtual std::optional<QList<QByteArray>> inputs() = 0;
    // Opens a recording stream from the server's default input on this
    // watch's connection, for the thread that calls (see InputCapture). It
    // fails at once, rather than wait, when the server puts it on an input
    // that is suspended. Call follow() first when route() is to be about it.
    [[nodiscard]] virtual std::unique_ptr<InputCapture> capture() = 0;

    // The watch of this desktop's sound server; nullptr when there is none
    // to ask.
    [[nodiscard]] static std::unique_ptr<InputRouteWatch> forThisDesktop();
};
