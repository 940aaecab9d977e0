// The live channel: remote changes and commands.
#include "base/log.h"
#include "data/app_state.h"

#include "data/api.h"
#include "data/api_error.h"
#include "data/sync_channel.h"
#include "base/detached_task.h"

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
    // The channel is a child of this state and never outlives it, so its
    // callbacks may use this directly. The token goes only into the auth frame.
    m_syncChannel = new SyncChannel(
        m_api->baseUrl(), *m_api->token(), m_deviceId, [this](const QJsonObject &event) { onSyncEvent(event); },
        [this] { onSyncHello(); }, this);
    m_syncChannel->start();
}

void AppState::stopSync()
{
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
    if (activeChild())
        // A courtesy: the next event or hello tries again.
        detachedTask(reloadCoalesced(LiveReload::books), "reloading the books on a hello");
}

QCoro::Task<> AppState::reloadCoalesced(LiveReload kind)
{
    LiveReloadSlot &slot = kind == LiveReload::books ? m_booksReload : m_fullReload;
    if (slot.running) {
        slot.again = true;
        co_return;
    }
    QPointer<AppState> self(this);
    slot.running = true;
    std::exception_ptr failure;
    do {
        slot.again = false;
        try {
            // Named tasks: GCC 12 mishandles temporaries around a co_await.
            QCoro::Task<> reload = kind == LiveReload::books ? refreshBooks() : refreshAll();
            QCoro::Task<> guarded = reloadForEvent(std::move(reload));
            co_await std::move(guarded);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    } while (!failure && slot.again && m_api && m_api->token());
    slot.running = false;
    slot.again = false;
    if (failure)
        std::rethrow_exception(failure);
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
            co_await reloadCoalesced(LiveReload::books);
        } else if (type == QLatin1String("settings") || type == QLatin1String("children")) {
            if (!own)
                co_await reloadCoalesced(LiveReload::everything);
        } else if (type == QLatin1String("device_mode")) {
            if (appStateLiveTextOf(event, QLatin1String("deviceId")) == m_deviceId)
                co_await reloadCoalesced(LiveReload::everything);
            if (!self)
                co_return;
            ++m_devicesRevision;
            notifyListeners();
        } else if (type == QLatin1String("usage")) {
            const std::optional<QString> childId = appStateLiveTextOf(event, QLatin1String("childId"));
            // Only today's existing record: an event must not make or roll one.
            const auto it = childId ? m_usage.find(*childId) : m_usage.end();
            const std::optional<int> total = wholeNumber(event.value(QLatin1String("activeSeconds")));
            if (!own && it != m_usage.end() && it->date == today() && total && *total > it->sec) {
                it->sec = *total;
                notifyListeners();
            }
            if (event.contains(QLatin1String("extensionMinutes"))) {
                m_restRequested = false;
                notifyListeners();
            }
        } else if (type == QLatin1String("devices")) {
            ++m_devicesRevision;
            notifyListeners();
        } else if (type == QLatin1String("command")) {
            const std::optional<QString> command = appStateLiveTextOf(event, QLatin1String("command"));
            if (command == QLatin1String("rest")) {
                m_restRequested = true;
                notifyListeners();
            } else if (command == QLatin1String("signout")) {
                co_await signedOutAutomatically();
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
