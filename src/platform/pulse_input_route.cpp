#include "platform/pulse_input_route.h"

#include "base/log.h"

#include <QDebug>

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// One request in flight and the picture its answer goes into.
struct PulseInputRouteWatch::Query
{
    PulseInputRouteWatch *watch = nullptr;
    std::shared_ptr<Picture> picture;
};

namespace {

PulseInputRouteWatch::Query *pulseQueryOf(void *query)
{
    return static_cast<PulseInputRouteWatch::Query *>(query);
}

}  // namespace

std::unique_ptr<InputRouteWatch> InputRouteWatch::forThisDesktop()
{
    return PulseInputRouteWatch::connectToServer();
}

std::unique_ptr<PulseInputRouteWatch> PulseInputRouteWatch::connectToServer()
{
    std::unique_ptr<PulseInputRouteWatch> watch(new PulseInputRouteWatch);
    watch->m_processId = QByteArray::number(qint64(::getpid()));
    watch->m_loop = pa_threaded_mainloop_new();
    if (!watch->m_loop)
        return nullptr;
    watch->m_context = pa_context_new(pa_threaded_mainloop_get_api(watch->m_loop), "Pelloria microphone route");
    if (!watch->m_context)
        return nullptr;
    pa_context_set_state_callback(watch->m_context, &PulseInputRouteWatch::onContextState, watch.get());
    if (pa_context_connect(watch->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qCDebug(lcPlatform) << "microphone route: no sound server to ask";
        return nullptr;
    }
    if (pa_threaded_mainloop_start(watch->m_loop) < 0)
        return nullptr;
    return watch;
}

PulseInputRouteWatch::~PulseInputRouteWatch()
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) {
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
    // Requests cancelled with the connection never answer: theirs go here.
    m_queries.clear();
}

void PulseInputRouteWatch::onContextState(pa_context *context, void *watch)
{
    auto *self = static_cast<PulseInputRouteWatch *>(watch);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            context,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *watching) {
                static_cast<PulseInputRouteWatch *>(watching)->ask();
            },
            self);
        pa_operation_unref(
            pa_context_subscribe(context,
                                 pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
                                                        | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                 nullptr, nullptr));
        self->ask();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        qCDebug(lcPlatform) << "microphone route: the sound server connection ended";
        const std::lock_guard lock(self->m_mutex);
        self->m_picture.reset();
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
        m_queries.push_back(std::make_unique<Query>(Query{this, picture}));
        return m_queries.back().get();
    };
    auto issued = [](pa_operation *operation) {
        if (operation)
            pa_operation_unref(operation);
        return operation != nullptr;
    };
    Query *server = newQuery();
    const bool asked = issued(pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *query) {
            auto *q = pulseQueryOf(query);
            if (info && info->default_source_name)
                q->picture->defaultInput = QByteArray(info->default_source_name);
            q->watch->answered(q);
        },
        server));
    Query *inputs = newQuery();
    const bool askedInputs = issued(pa_context_get_source_info_list(
        m_context,
        [](pa_context *, const pa_source_info *info, int last, void *query) {
            auto *q = pulseQueryOf(query);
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
            if (last) {
                q->watch->answered(q);
                return;
            }
            const char *process = info ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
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
    std::shared_ptr<Picture> picture = query->picture;
    std::erase_if(m_queries, [query](const std::unique_ptr<Query> &q) { return q.get() == query; });
    if (--picture->answersLeft > 0)
        return;
    // Answers come in the order asked: the last picture completed is the newest.
    const std::lock_guard lock(m_mutex);
    m_picture = *picture;
    m_answered.notify_all();
}

bool PulseInputRouteWatch::waitForFirstAnswer(int maxMs)
{
    std::unique_lock lock(m_mutex);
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
    if (m_picture && !m_picture->ownStreams.isEmpty())
        m_followAfter = m_picture->ownStreams.lastKey();
}

std::optional<InputRoute> PulseInputRouteWatch::route()
{
    const std::lock_guard lock(m_mutex);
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
        route.stream = InputRoute::Stream::ended;
        return route;
    }
    const Input input = m_picture->inputs.value(stream.value());
    route.stream = InputRoute::Stream::recording;
    route.streamInput = input.name;
    route.inputSuspended = input.suspended;
    return route;
}
