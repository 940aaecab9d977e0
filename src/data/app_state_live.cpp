// The live channel: remote changes and commands.
#include "base/log.h"
#include "data/app_state.h"

#include "base/detached_task.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/sync_channel.h"

#include <QDebug>

namespace {

// Text of an event key, or none when it is missing or of another type.
std::optional<QString> appStateLiveTextOf(const QJsonObject &event, QLatin1String key)
{
    const QJsonValue value = event.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

void AppState::startSync()
{
    if (!m_api || !m_api->token() || m_syncChannel)
        return;
    // The refresh that opens the channel reads the books right after: the
    // first hello has nothing to catch up on.
    m_syncHelloSeen = false;
    // The channel is a child of this state and never outlives it, so its
    // callbacks may use this directly. The token goes only into the auth frame.
    m_syncChannel = new SyncChannel(
        m_api->baseUrl(), *m_api->token(), m_deviceId, [this](const QJsonObject &event) { onSyncEvent(event); },
        [this] { onSyncHello(); }, this);
    m_syncChannel->start();
}

void AppState::stopSync()
{
    cancelLiveReloads();
    m_syncHelloSeen = false;
    SyncChannel *channel = m_syncChannel;
    m_syncChannel = nullptr;
    if (!channel)
        return;
    channel->close();
    // Sign-out may come from inside the channel's own message handler.
    channel->deleteLater();
}

void AppState::setSyncToken(const QString &token)
{
    if (m_syncChannel)
        m_syncChannel->setToken(token);
}

void AppState::onSyncHello()
{
    // The activity is reported again on this (possibly new) connection.
    m_lastActivityKey.reset();
    notifyListeners();
    // After a reconnection, events of the time without a connection may have
    // been missed: the books are read again (a courtesy: the next event or
    // hello tries again). The first connection follows a full refresh.
    const bool reconnected = std::exchange(m_syncHelloSeen, true);
    if (reconnected && activeChild())
        requestLiveReload(LiveReload::books);
}

AppState::LiveReloadSlot &AppState::liveReloadSlot(LiveReload kind)
{
    switch (kind) {
    case LiveReload::books:
        return m_booksReload;
    case LiveReload::everything:
        return m_fullReload;
    case LiveReload::devices:
        break;
    }
    return m_devicesReload;
}

void AppState::requestLiveReload(LiveReload kind)
{
    LiveReloadSlot &slot = liveReloadSlot(kind);
    if (slot.running) {
        slot.again = true;  // this event may have come after the running one read
        return;
    }
    if (slot.waiting.isActive())
        return;  // the run that waits starts after this event
    scheduleLiveReload(kind);
}

void AppState::scheduleLiveReload(LiveReload kind)
{
    LiveReloadSlot &slot = liveReloadSlot(kind);
    const qint64 sinceLast = Clock::instance().monotonicMs() - slot.lastStartMs;
    if (!slot.started || sinceLast >= kLiveReloadIntervalMs) {
        detachedTask(runLiveReload(kind), "a reload for the live channel");
        return;
    }
    slot.waiting = Clock::instance().singleShot(int(kLiveReloadIntervalMs - sinceLast), this, [this, kind] {
        detachedTask(runLiveReload(kind), "a reload for the live channel");
    });
}

void AppState::cancelLiveReloads()
{
    for (LiveReloadSlot *slot : {&m_booksReload, &m_fullReload, &m_devicesReload}) {
        slot->waiting.cancel();
        slot->again = false;
    }
}

QCoro::Task<> AppState::runLiveReload(LiveReload kind)
{
    QPointer<AppState> self(this);
    {
        LiveReloadSlot &slot = liveReloadSlot(kind);
        slot.waiting.cancel();
        slot.running = true;
        slot.again = false;
        slot.started = true;
        slot.lastStartMs = Clock::instance().monotonicMs();
    }
    try {
        switch (kind) {
        case LiveReload::books: {
            QCoro::Task<> guarded = reloadForEvent(refreshBooks());
            co_await std::move(guarded);
            break;
        }
        case LiveReload::everything: {
            QCoro::Task<> guarded = reloadForEvent(refreshAll());
            co_await std::move(guarded);
            break;
        }
        case LiveReload::devices:
            ++m_devicesRevision;
            notifyListeners();
            break;
        }
    } catch (const std::exception &error) {
        // Dropped: the next event or hello reloads again.
        qCDebug(lcData).noquote() << "live reload failed:" << error.what();
    }
    if (!self)
        co_return;
    LiveReloadSlot &slot = liveReloadSlot(kind);
    slot.running = false;
    if (std::exchange(slot.again, false) && m_api && m_api->token())
        scheduleLiveReload(kind);
}

QCoro::Task<> AppState::reloadForEvent(QCoro::Task<> reload)
{
    QPointer<AppState> self(this);
    bool unauthorised = false;
    try {
        co_await std::move(reload);
    } catch (const ApiError &error) {
        unauthorised = error.status() == 401;
    }
    if (self && unauthorised)
        co_await signedOutAutomatically();
}

QCoro::Task<> AppState::onSyncEvent(QJsonObject event)
{
    // Started from the channel's message handler and never awaited.
    QPointer<AppState> self(this);
    const QString type = appStateLiveTextOf(event, QLatin1String("type")).value_or(QString());
    const bool own = appStateLiveTextOf(event, QLatin1String("origin")) == m_deviceId;
    try {
        if (type == QLatin1String("books") || type == QLatin1String("collectibles")) {
            if (own)
                co_return;
            const Child *child = activeChild();
            const std::optional<QString> childId = appStateLiveTextOf(event, QLatin1String("childId"));
            if (childId && (!child || *childId != child->id))
                co_return;
            requestLiveReload(LiveReload::books);
        } else if (type == QLatin1String("settings") || type == QLatin1String("children")) {
            if (!own)
                requestLiveReload(LiveReload::everything);
        } else if (type == QLatin1String("device_mode")) {
            if (appStateLiveTextOf(event, QLatin1String("deviceId")) == m_deviceId)
                requestLiveReload(LiveReload::everything);
            requestLiveReload(LiveReload::devices);
        } else if (type == QLatin1String("usage")) {
            const std::optional<QString> childId = appStateLiveTextOf(event, QLatin1String("childId"));
            // Only today's existing record: an event must not make or roll one.
            const auto it = childId ? m_usage.find(*childId) : m_usage.end();
            const std::optional<int> total = wholeNumber(event.value(QLatin1String("activeSeconds")));
            if (!own && it != m_usage.end() && it->date == today() && total && *total > it->sec) {
                it->sec = *total;
                notifyListeners();
            }
            // A parent's extension lifts a rest order; only one the event
            // plainly carries (a number of minutes) does.
            if (event.value(QLatin1String("extensionMinutes")).isDouble()) {
                m_restRequested = false;
                notifyListeners();
            }
        } else if (type == QLatin1String("devices")) {
            requestLiveReload(LiveReload::devices);
        } else if (type == QLatin1String("command")) {
            const std::optional<QString> command = appStateLiveTextOf(event, QLatin1String("command"));
            if (command == QLatin1String("rest")) {
                m_restRequested = true;
                notifyListeners();
            } else if (command == QLatin1String("signout")) {
                co_await signedOutAutomatically(kSignedOutRemotelyNotice);
                if (!self)
                    co_return;
            }
            if (command)
                emit commands(*command);
        }
    } catch (const std::exception &error) {
        // The event's content is not logged: it may name the family's devices.
        qCDebug(lcData).noquote() << "sync event failed:" << type << error.what();
    }
}
