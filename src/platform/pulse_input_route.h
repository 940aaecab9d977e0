#pragma once

#include "platform/input_route.h"

#include <QHash>
#include <QMap>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
class PulseInputCapture;

// InputRouteWatch on a PulseAudio server (or PipeWire's PulseAudio service):
// a connection of its own, on its own thread, that keeps a picture of the
// server's default input, its inputs and this process's recording streams,
// renewed at every change the server announces.
class PulseInputRouteWatch final : public InputRouteWatch
{
public:
    ~PulseInputRouteWatch() override;

    // Connects to the session's server without starting one; nullptr when no
    // connection can even begin. A server that answers later, or never,
    // leaves defaultInput() and route() at none until then.
    [[nodiscard]] static std::unique_ptr<PulseInputRouteWatch> connectToServer();

    bool waitForFirstAnswer(int maxMs) override;
    [[nodiscard]] std::optional<QByteArray> defaultInput() override;
    void follow() override;
    [[nodiscard]] std::optional<InputRoute> route() override;
    [[nodiscard]] std::optional<QList<QByteArray>> inputs() override;
    [[nodiscard]] std::unique_ptr<InputCapture> capture() override;

    // A request to the server in flight.
    struct Query;

private:
    friend class PulseInputCapture;
    struct Input
    {
        QByteArray name;
        bool suspended = false;
    };
    // The server at one moment, put together from three answers.
    struct Picture
    {
        QByteArray defaultInput;
        QHash<quint32, Input> inputs;       // by index
        QMap<quint32, quint32> ownStreams;  // this process's recording streams: index to input index
        int answersLeft = 3;
    };

    PulseInputRouteWatch() = default;

    // On the server connection's thread.
    static void onContextState(pa_context *context, void *watch);
    void ask();
    void answered(Query *query);
    // The followed stream as the picture has it (m_mutex held).
    [[nodiscard]] std::optional<InputRoute> routeLocked();
    // Opens the streams asked for before the connection was ready; fails
    // them when it never will be (the connection's thread).
    void openWaitingCaptures();
    void failWaitingCaptures();
    // A stream whose capture was closed while the server still held it back:
    // closed once the server answers (the connection's thread).
    void abandon(pa_stream *stream);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QByteArray m_processId;
    // Held with the connection's lock, inside it: by its thread in every
    // callback of ours, by the owner's thread wherever it takes that lock
    // (ConnectionLock). The connection's lock is libpulse's own and cannot
    // be checked from here; this one orders the same hand-offs where the
    // thread sanitizer sees them. One for every watch, so that a callback
    // takes it before it reads anything of the capture or watch it was
    // given. Recursive: the library calls back inside some of our calls to
    // it (a stream's first state change comes inside pa_stream_connect_record).
    [[nodiscard]] static std::recursive_mutex &callbacksLock();
    class ConnectionLock;
    // Under both locks:
    std::vector<std::unique_ptr<Query>> m_queries;
    std::vector<PulseInputCapture *> m_captures;  // open captures
    std::vector<pa_stream *> m_abandoned;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_answered;
    bool m_ended = false;  // the connection failed or ended
    std::optional<Picture> m_picture;
    std::optional<quint32> m_followAfter;  // streams up to this index were there before
    std::optional<quint32> m_followed;
};
