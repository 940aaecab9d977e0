/*
 * Watches which input the sound server records this process from, and records from it, over one
 * PulseAudio connection served by its own thread. When the connection is ready, and again at each
 * subscribed change, three requests fill a new picture of the default input, the inputs and this
 * process's streams; route() is worked out from the latest complete picture. Captures share the
 * connection: they open at once or wait until it is ready, and report through queued signals.
 * Locks are taken in one order: the connection's, then callbacksLock(), then an object's own
 * m_mutex.
 */
#include "platform/pulse_input_route.h"

#include "base/log.h"

#include <QDebug>

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

// One request in flight and the picture its answer goes into.
struct PulseInputRouteWatch::Query
{
    // Not owned: the watch owns its queries in m_queries and clears them when it is destroyed.
    PulseInputRouteWatch *watch = nullptr;
    std::shared_ptr<Picture> picture;
};

// The connection's lock and ours, on the owner's thread.
class PulseInputRouteWatch::ConnectionLock
{
public:
    explicit ConnectionLock(PulseInputRouteWatch &watch)
        : m_watch(watch)
    {
        // libpulse runs its callbacks with the mainloop lock held and they then take
        // callbacksLock(), so the owner must take the two in the same order or the threads could
        // deadlock. The mainloop lock must not be taken on the loop's own thread, which is why the
        // callbacks take only the second.
        pa_threaded_mainloop_lock(m_watch.m_loop);
        callbacksLock().lock();
    }
    ~ConnectionLock()
    {
        callbacksLock().unlock();
        pa_threaded_mainloop_unlock(m_watch.m_loop);
    }
    ConnectionLock(const ConnectionLock &) = delete;
    ConnectionLock &operator=(const ConnectionLock &) = delete;

private:
    PulseInputRouteWatch &m_watch;
};

namespace {

PulseInputRouteWatch::Query *pulseQueryOf(void *query)
{
    return static_cast<PulseInputRouteWatch::Query *>(query);
}

// 20 ms of 16 kHz mono 16-bit samples: how much the server sends at a time.
constexpr uint32_t kPulseCaptureFragmentBytes = 640;

}  // namespace

// A recording stream on the watch's connection. Everything the server's
// thread touches is reached under the connection's lock (and the watch's
// callbacksLock()), which the capture takes before it lets go of anything.
class PulseInputCapture final : public InputCapture
{
public:
    explicit PulseInputCapture(PulseInputRouteWatch *watch)
        : m_watch(watch)
    {}
    ~PulseInputCapture() override
    {
        // Read before any lock, because a detached capture has no watch left to lock. The watch
        // and its captures must therefore be destroyed on the same thread.
        if (!m_watch)
            return;
        const PulseInputRouteWatch::ConnectionLock lock(*m_watch);
        // Leaves the list first, so that the watch's loops over m_captures cannot reach a
        // destroyed capture.
        std::erase(m_watch->m_captures, this);
        closeLocked();
    }

    [[nodiscard]] State state() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_state;
    }
    [[nodiscard]] QByteArray input() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_input;
    }
    [[nodiscard]] QString error() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }
    [[nodiscard]] QByteArray takeSamples() override
    {
        const std::lock_guard lock(m_mutex);
        // Hands over what came since the last call and starts afresh, so each sample is returned
        // once; empty when nothing new came.
        return std::exchange(m_samples, QByteArray());
    }

    // Under the connection's lock and callbacksLock(), from here on.

    // Asks the server for the stream (the connection is ready).
    void openLocked()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        m_stream = pa_stream_new(m_watch->m_context, "Pelloria microphone", &spec, nullptr);
        if (!m_stream) {
            finishLocked(State::failed, QStringLiteral("the sound server refused a recording stream"));
            return;
        }
        // Both callbacks are set before connecting, so that no state change or first fragment is
        // missed.
        pa_stream_set_state_callback(m_stream, &PulseInputCapture::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseInputCapture::onReadable, this);
        pa_buffer_attr attributes;
        // The value -1 leaves a field to the server. Of these fields only maxlength and fragsize
        // matter to a recording stream.
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = kPulseCaptureFragmentBytes;
        // A null device lets the server choose the input. Success here only means the request was
        // sent; the outcome arrives in onStreamState().
        if (pa_stream_connect_record(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            finishLocked(State::failed, QString::fromUtf8(pa_strerror(pa_context_errno(m_watch->m_context))));
            closeLocked();
        }
    }
    // A capture that failed to open has no stream either, so the state is tested too; otherwise it
    // would be opened or failed a second time.
    [[nodiscard]] bool waitingForConnection() const { return !m_stream && m_state == State::starting; }
    [[nodiscard]] bool startingLocked() const { return m_state == State::starting; }
    // The first final state wins: a capture failed as suspended keeps that message when its stream
    // later terminates. The stream itself is not closed here; closeLocked() does that.
    void finishLocked(State state, const QString &error)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_state == State::failed || m_state == State::ended)
                return;
            m_state = state;
            m_error = error;
        }
        announce();
    }
    // The watch is going first: nothing more comes.
    void detachLocked()
    {
        // Closing comes before m_watch is cleared, because a stream still being created is handed
        // to the watch. The cleared pointer then makes the capture's destructor return at once.
        closeLocked();
        m_watch = nullptr;
        finishLocked(State::failed, QStringLiteral("the sound server connection ended"));
    }

private:
    void closeLocked()
    {
        // Taking the pointer out first makes a second call do nothing.
        pa_stream *stream = std::exchange(m_stream, nullptr);
        if (!stream)
            return;
        // The callbacks carry a pointer to this capture, which may be about to be destroyed, so
        // they are removed before anything that could trigger them.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_CREATING:
            // The server holds the stream back (a suspended input): it cannot
            // be closed before it answers.
            m_watch->abandon(stream);
            // Returns without the unref below: the stream's reference now belongs to the watch.
            return;
        case PA_STREAM_READY:
            pa_stream_disconnect(stream);
            break;
        // A failed, terminated or never connected stream has nothing to disconnect; only its
        // reference is released.
        default:
            break;
        }
        pa_stream_unref(stream);
    }

    // The connection's thread, under its lock.
    static void onStreamState(pa_stream *stream, void *capture)
    {
        auto *self = static_cast<PulseInputCapture *>(capture);
        const std::lock_guard callbacks(PulseInputRouteWatch::callbacksLock());
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            // Recording once the first samples come: a suspended input
            // opens the stream and sends nothing.
            const char *device = pa_stream_get_device_name(stream);
            const std::lock_guard lock(self->m_mutex);
            self->m_input = device ? QByteArray(device) : QByteArray();
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const QString error = QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
            // The same server event means two things: before the first samples the take failed to
            // start, after them a running take ended. state() lets go of m_mutex before
            // finishLocked() takes it, as that mutex is not recursive.
            self->finishLocked(self->state() == State::starting ? State::failed : State::ended, error);
            break;
        }
        default:
            break;
        }
    }
    static void onReadable(pa_stream *stream, size_t, void *capture)
    {
        auto *self = static_cast<PulseInputCapture *>(capture);
        const std::lock_guard callbacks(PulseInputRouteWatch::callbacksLock());
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            // Zero bytes means the buffer is empty, and then there is no fragment to drop.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            bool first = false;
            {
                const std::lock_guard lock(self->m_mutex);
                if (data)
                    self->m_samples.append(static_cast<const char *>(data), qsizetype(bytes));
                else
                    self->m_samples.append(qsizetype(bytes), '\0');  // a hole: silence
                // Only the first fragment moves the state and is announced; later ones just add
                // samples. A capture that has already failed does not become recording because
                // data still arrives.
                if (self->m_state == State::starting) {
                    self->m_state = State::recording;
                    first = true;
                }
            }
            // The data belongs to the stream until this call, so it is copied before. Without the
            // drop the next peek would return the same fragment again.
            pa_stream_drop(stream);
            if (first)
                self->announce();
        }
    }
    // From the owner's event loop, never inside the server's callback.
    void announce()
    {
        // Queued with this capture as context: the signal is emitted on the capture's own thread,
        // and a pending call is discarded if the capture is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit stateChanged(); }, Qt::QueuedConnection);
    }

    PulseInputRouteWatch *m_watch;  // changed under both locks
    pa_stream *m_stream = nullptr;  // under both locks

    mutable std::mutex m_mutex;  // guards what follows
    State m_state = State::starting;
    QByteArray m_input;
    QString m_error;
    QByteArray m_samples;
};

std::recursive_mutex &PulseInputRouteWatch::callbacksLock()
{
    // Recursive because connecting a stream can call its state callback at once, on the thread
    // that already holds this lock through ConnectionLock or onContextState().
    static std::recursive_mutex lock;
    return lock;
}

std::unique_ptr<InputRouteWatch> InputRouteWatch::forThisDesktop()
{
    return PulseInputRouteWatch::connectToServer();
}

std::unique_ptr<PulseInputRouteWatch> PulseInputRouteWatch::connectToServer()
{
    std::unique_ptr<PulseInputRouteWatch> watch(new PulseInputRouteWatch);
    // Kept as text, since the server reports a stream's process id as a string property.
    watch->m_processId = QByteArray::number(qint64(::getpid()));
    watch->m_loop = pa_threaded_mainloop_new();
    if (!watch->m_loop)
        return nullptr;
    watch->m_context = pa_context_new(pa_threaded_mainloop_get_api(watch->m_loop), "Pelloria microphone route");
    if (!watch->m_context)
        return nullptr;
    pa_context_set_state_callback(watch->m_context, &PulseInputRouteWatch::onContextState, watch.get());
    // With NOAUTOSPAWN no sound server is started just to be asked. Each early return destroys the
    // half-built watch, so its destructor copes with a missing loop or context.
    if (pa_context_connect(watch->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qCDebug(lcPlatform) << "microphone route: no sound server to ask";
        return nullptr;
    }
    // Started last, once the context and its callback are in place. The connection may still be in
    // progress when the watch is returned.
    if (pa_threaded_mainloop_start(watch->m_loop) < 0)
        return nullptr;
    return watch;
}

PulseInputRouteWatch::~PulseInputRouteWatch()
{
    if (!m_loop)
        return;
    {
        const ConnectionLock lock(*this);
        // Captures go before the abandoned streams, because detaching one whose stream is still
        // being created adds that stream to m_abandoned, which the next loop empties.
        for (PulseInputCapture *capture : std::exchange(m_captures, {}))
            capture->detachLocked();
        for (pa_stream *stream : std::exchange(m_abandoned, {})) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    // The lock was released at the end of the block above: stopping waits for the loop's thread,
    // which needs that lock to finish.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    // Requests cancelled with the connection never answer: theirs go here,
    // after the last callback (which let go of callbacksLock()).
    const std::lock_guard callbacks(callbacksLock());
    m_queries.clear();
}

void PulseInputRouteWatch::onContextState(pa_context *context, void *watch)
{
    auto *self = static_cast<PulseInputRouteWatch *>(watch);
    const std::lock_guard callbacks(callbacksLock());
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            context,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *watching) {
                auto *watch = static_cast<PulseInputRouteWatch *>(watching);
                const std::lock_guard callbacks(callbacksLock());
                // Whatever the event says, the whole picture is asked for again rather than
                // patched.
                watch->ask();
            },
            self);
        pa_operation_unref(
            pa_context_subscribe(context,
                                 pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
                                                        | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                 nullptr, nullptr));
        // Asked after subscribing, so that a change made while the answers are on their way leads
        // to a new request.
        self->ask();
        self->openWaitingCaptures();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        qCDebug(lcPlatform) << "microphone route: the sound server connection ended";
        // Only captures without a stream are failed here; the others learn of the end from their
        // own stream's state callback.
        self->failWaitingCaptures();
        const std::lock_guard lock(self->m_mutex);
        self->m_picture.reset();
        // Ends a waitForFirstAnswer() in progress, which would otherwise sit out its full time.
        // With the picture gone, route(), inputs() and defaultInput() answer nullopt.
        self->m_ended = true;
        self->m_answered.notify_all();
        break;
    }
    default:
        break;
    }
}

void PulseInputRouteWatch::ask()
{
    // Three requests answer in order; the picture is taken when all three have.
    auto picture = std::make_shared<Picture>();
    auto newQuery = [&] {
        // The server's callbacks get the bare pointer, so each query is held by unique_ptr: its
        // address stays the same when m_queries grows.
        m_queries.push_back(std::make_unique<Query>(Query{this, picture}));
        return m_queries.back().get();
    };
    auto issued = [](pa_operation *operation) {
        // Releases only our handle on the operation; the request goes on and still answers. A null
        // operation means it was not sent.
        if (operation)
            pa_operation_unref(operation);
        return operation != nullptr;
    };
    Query *server = newQuery();
    const bool asked = issued(pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *query) {
            auto *q = pulseQueryOf(query);
            const std::lock_guard callbacks(callbacksLock());
            if (info && info->default_source_name)
                q->picture->defaultInput = QByteArray(info->default_source_name);
            // Counted even when info is null, or a failed request would keep the picture from
            // completing. The query is destroyed by this call and must not be used after it.
            q->watch->answered(q);
        },
        server));
    Query *inputs = newQuery();
    const bool askedInputs = issued(pa_context_get_source_info_list(
        m_context,
        [](pa_context *, const pa_source_info *info, int last, void *query) {
            auto *q = pulseQueryOf(query);
            const std::lock_guard callbacks(callbacksLock());
            // The list callback runs once per entry and then once with last non-zero, at the end
            // or on an error, so each list counts as one answer.
            if (last) {
                q->watch->answered(q);
                return;
            }
            if (info && info->name)
                q->picture->inputs.insert(info->index,
                                          Input{QByteArray(info->name), info->state == PA_SOURCE_SUSPENDED});
        },
        inputs));
    Query *streams = newQuery();
    const bool askedStreams = issued(pa_context_get_source_output_info_list(
        m_context,
        [](pa_context *, const pa_source_output_info *info, int last, void *query) {
            auto *q = pulseQueryOf(query);
            const std::lock_guard callbacks(callbacksLock());
            if (last) {
                q->watch->answered(q);
                return;
            }
            const char *process = info ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
            // Streams of other processes, and those that name no process, are left out. The map
            // leads from the stream's index to the index of its input.
            if (process && q->watch->m_processId == process)
                q->picture->ownStreams.insert(info->index, info->source);
        },
        streams));
    if (!asked || !askedInputs || !askedStreams) {
        // The connection is going; what was not sent never answers.
        std::erase_if(m_queries, [&](const std::unique_ptr<Query> &q) { return q->picture == picture; });
    }
}

void PulseInputRouteWatch::answered(Query *query)
{
    // Copied before the query is erased, since the query may hold the last reference to the
    // picture.
    std::shared_ptr<Picture> picture = query->picture;
    std::erase_if(m_queries, [query](const std::unique_ptr<Query> &q) { return q.get() == query; });
    if (--picture->answersLeft > 0)
        return;
    // Answers come in the order asked: the last picture completed is the newest.
    std::optional<InputRoute> now;
    {
        const std::lock_guard lock(m_mutex);
        m_picture = *picture;
        m_answered.notify_all();
        now = routeLocked();
    }
    // A stream the server put on a suspended input is held back until the
    // input resumes, which may be never: the take's start fails now.
    if (now && now->stream == InputRoute::Stream::recording && now->inputSuspended) {
        for (PulseInputCapture *capture : m_captures) {
            // A capture that already has samples is left alone; one still starting fails here
            // instead of waiting for its stream to open.
            if (capture->startingLocked())
                capture->finishLocked(InputCapture::State::failed, QStringLiteral("the microphone is suspended"));
        }
    }
}

void PulseInputRouteWatch::openWaitingCaptures()
{
    for (PulseInputCapture *capture : m_captures) {
        if (capture->waitingForConnection())
            capture->openLocked();
    }
}

void PulseInputRouteWatch::failWaitingCaptures()
{
    for (PulseInputCapture *capture : m_captures) {
        if (capture->waitingForConnection())
            capture->finishLocked(InputCapture::State::failed, QStringLiteral("no sound server"));
    }
}

void PulseInputRouteWatch::abandon(pa_stream *stream)
{
    m_abandoned.push_back(stream);
    // The callback gets the watch, not the capture, which may be gone by then. The stream goes
    // from creating to ready, is disconnected, and on termination leaves the list and loses its
    // last held reference; the watch's destructor releases those that have not got that far.
    pa_stream_set_state_callback(
        stream,
        [](pa_stream *s, void *watch) {
            auto *self = static_cast<PulseInputRouteWatch *>(watch);
            const std::lock_guard callbacks(callbacksLock());
            switch (pa_stream_get_state(s)) {
            case PA_STREAM_READY:
                pa_stream_disconnect(s);  // TERMINATED follows
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                pa_stream_set_state_callback(s, nullptr, nullptr);
                std::erase(self->m_abandoned, s);
                pa_stream_unref(s);
                break;
            default:
                break;
            }
        },
        this);
}

std::unique_ptr<InputCapture> PulseInputRouteWatch::capture()
{
    auto capture = std::make_unique<PulseInputCapture>(this);
    const ConnectionLock lock(*this);
    m_captures.push_back(capture.get());
    // A ready connection opens the stream now and a lost one fails the capture. While it is still
    // connecting the capture just stays in m_captures, for openWaitingCaptures() or
    // failWaitingCaptures() to deal with.
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY)
        capture->openLocked();
    else if (!PA_CONTEXT_IS_GOOD(state))
        capture->finishLocked(InputCapture::State::failed, QStringLiteral("no sound server"));
    return capture;
}

std::optional<QList<QByteArray>> PulseInputRouteWatch::inputs()
{
    const std::lock_guard lock(m_mutex);
    // No picture yet, or no longer, is nullopt; an empty list means the server answered and has no
    // inputs.
    if (!m_picture)
        return std::nullopt;
    QList<QByteArray> names;
    for (const Input &input : std::as_const(m_picture->inputs))
        names << input.name;
    return names;
}

bool PulseInputRouteWatch::waitForFirstAnswer(int maxMs)
{
    std::unique_lock lock(m_mutex);
    // Returns at once when a picture is there. The wait lets go of m_mutex, so that answered() can
    // store one meanwhile; running out of time and a lost connection both give false.
    m_answered.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return m_picture.has_value() || m_ended; });
    return m_picture.has_value();
}

std::optional<QByteArray> PulseInputRouteWatch::defaultInput()
{
    const std::lock_guard lock(m_mutex);
    if (!m_picture)
        return std::nullopt;
    return m_picture->defaultInput;
}

void PulseInputRouteWatch::follow()
{
    const std::lock_guard lock(m_mutex);
    m_followed.reset();
    m_followAfter.reset();
    // Marks the newest stream already open, so that an older take is not mistaken for the next
    // one. With own streams 12 and 15 the mark is 15: route() picks up a later 18, but not 15.
    // With no streams open there is no mark and the next one counts.
    if (m_picture && !m_picture->ownStreams.isEmpty())
        m_followAfter = m_picture->ownStreams.lastKey();
}

std::optional<InputRoute> PulseInputRouteWatch::route()
{
    const std::lock_guard lock(m_mutex);
    return routeLocked();
}

// The caller holds m_mutex. This is more than a read: the first call that sees a new stream fixes
// m_followed, which then stays until the next follow().
std::optional<InputRoute> PulseInputRouteWatch::routeLocked()
{
    if (!m_picture)
        return std::nullopt;
    InputRoute route;
    route.defaultInput = m_picture->defaultInput;
    if (!m_followed && !m_picture->ownStreams.isEmpty()) {
        // The server numbers streams in the order they open: the newest one
        // opened since follow() is the take's.
        const quint32 newest = m_picture->ownStreams.lastKey();
        if (!m_followAfter || newest > *m_followAfter)
            m_followed = newest;
    }
    if (!m_followed)
        return route;
    const auto stream = m_picture->ownStreams.constFind(*m_followed);
    if (stream == m_picture->ownStreams.cend()) {
        // The followed stream was in an earlier picture and has gone from this one. It is not
        // replaced by another stream, so the answer stays ended until follow() is called.
        route.stream = InputRoute::Stream::ended;
        return route;
    }
    // Looked up afresh in each picture, so a stream the server moves to another input is reported
    // there. An input not in the list gives a default Input with an empty name.
    const Input input = m_picture->inputs.value(stream.value());
    route.stream = InputRoute::Stream::recording;
    route.streamInput = input.name;
    route.inputSuspended = input.suspended;
    return route;
}
