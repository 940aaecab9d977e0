#include "data/sync_channel.h"

#include "base/log.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QWebSocket>

#include <algorithm>
#include <utility>

namespace {

constexpr int kMaxBackoffExponent = 5;
constexpr int kMaxBackoffSeconds = 30;

int backoffSeconds(int attempts)
{
    return std::min(1 << std::clamp(attempts, 0, kMaxBackoffExponent), kMaxBackoffSeconds);
}

// A send counts as failed when the socket is not open or did not take the
// whole frame.
bool sendText(QWebSocket *socket, const QString &text)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return socket->sendTextMessage(text) == text.toUtf8().size();
}

QString lossReason(const QWebSocket *socket)
{
    if (socket->error() != QAbstractSocket::UnknownSocketError)
        return socket->errorString();
    return QStringLiteral("connection closed");
}

}  // namespace

SyncChannel::SyncChannel(QString baseUrl, QString token, QString deviceId, EventHandler onEvent, HelloHandler onHello,
                         QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_token(std::move(token))
    , m_deviceId(std::move(deviceId))
    , m_onEvent(std::move(onEvent))
    , m_onHello(std::move(onHello))
{}

SyncChannel::~SyncChannel()
{
    blockSignals(true);
    m_closed = true;
    m_reconnectTimer.cancel();
    disconnectChannel();
}

QUrl SyncChannel::uri() const
{
    const QUrl base(m_baseUrl);
    QUrl url;
    url.setScheme(base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                          : QStringLiteral("ws"));
    url.setHost(base.host());
    if (base.port() != -1)
        url.setPort(base.port());
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1String("/ws"), QUrl::TolerantMode);
    return url;
}

void SyncChannel::start()
{
    m_closed = false;
    if (m_channelId != 0 || m_reconnectTimer.isActive())
        return;
    connectChannel();
}

void SyncChannel::close()
{
    m_closed = true;
    m_reconnectTimer.cancel();
    disconnectChannel();
}

void SyncChannel::connectChannel()
{
    if (m_closed)
        return;
    m_reconnectTimer.cancel();

    // Not parented to the channel: the socket must outlive a channel destroyed
    // from inside one of the socket's own signals, and is released with
    // deleteLater() by disconnectChannel().
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    socket->setReadBufferSize(kReadChunkBytes);
    const quint64 id = ++m_lastId;
    m_channel = socket;
    m_channelId = id;
    m_ready = false;

    connect(socket, &QWebSocket::connected, this, [this, id] { onReady(id); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) { onMessage(id, text); });
    connect(socket, &QWebSocket::pong, this, [this, id] { heard(id); });
    // A refused connection reports "disconnected" before "error", with the error
    // already recorded; a refused upgrade reports "error" without recording it.
    connect(socket, &QWebSocket::disconnected, this, [this, id, socket] { onLost(id, lossReason(socket)); });
    connect(socket, &QWebSocket::aboutToClose, this, [this, id] { onClosing(id); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, id, socket](QAbstractSocket::SocketError) { onLost(id, socket->errorString()); });

    m_timer.cancel();
    m_timer = Clock::instance().singleShot(kConnectTimeoutMs, this,
                                           [this, id] { fail(id, QStringLiteral("connect timed out")); });
    // May report an error synchronously (an invalid address): the handlers above
    // already took care of it and released the socket.
    socket->open(uri());
    if (id != m_channelId)
        return;
    // The socket answers the server's pings itself, without a signal: each
    // read from the network may have queued answers. Checked once the socket
    // has handled what it read.
    if (auto *transport = socket->findChild<QAbstractSocket *>())
        connect(
            transport, &QIODevice::readyRead, this, [this, id] { checkBacklog(id); }, Qt::QueuedConnection);
}

void SyncChannel::checkBacklog(quint64 id)
{
    if (id != m_channelId || !m_channel || m_channel->bytesToWrite() <= kMaxPendingWriteBytes)
        return;
    qCDebug(lcData).noquote() << QStringLiteral("sync connection dropped: the server does not read what is sent");
    // Nothing more is written to it, not even the closing frame.
    QWebSocket *socket = m_channel;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    reconnect(id);
}

void SyncChannel::onReady(quint64 id)
{
    if (id != m_channelId || m_ready)
        return;
    m_ready = true;
    m_timer.cancel();
    m_timer = Clock::instance().singleShot(kHelloTimeoutMs, this, [this, id] { reconnect(id); });

    const QJsonObject auth{
        {QStringLiteral("type"), QStringLiteral("auth")},
        {QStringLiteral("token"), m_token},
        {QStringLiteral("deviceId"), m_deviceId},
    };
    const QString frame = QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact));
    if (!sendText(m_channel, frame))
        fail(id, QStringLiteral("could not send the authentication frame"));
}

void SyncChannel::onLost(quint64 id, const QString &error)
{
    if (id != m_channelId)
        return;
    if (m_ready)
        reconnect(id);
    else
        fail(id, error);
}

void SyncChannel::onClosing(quint64 id)
{
    if (id != m_channelId || !m_channel)
        return;
    const QWebSocketProtocol::CloseCode code = m_channel->closeCode();
    if (code != QWebSocketProtocol::CloseCodeTooMuchData && code != QWebSocketProtocol::CloseCodeProtocolError
        && code != QWebSocketProtocol::CloseCodeWrongDatatype)
        return;
    qCDebug(lcData).noquote() << QStringLiteral("sync connection dropped: ")
                                     + (code == QWebSocketProtocol::CloseCodeTooMuchData
                                            ? QStringLiteral("the server sent a frame or message over the size limit")
                                            : QStringLiteral("the server broke the protocol"));
    reconnect(id);
}

void SyncChannel::onMessage(quint64 id, const QString &text)
{
    if (id != m_channelId)
        return;
    ++m_framesReceived;
    heard(id);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();

    // A callback may close or destroy the channel; copies of the callbacks stay
    // alive while they run, and the channel is re-checked after each.
    QPointer<SyncChannel> self(this);
    if (!m_authenticated) {
        if (event.value(QLatin1String("type")).toString() != QLatin1String("hello"))
            return;
        m_authenticated = true;
        m_timer.cancel();
        m_healthyTimer.cancel();
        m_healthyTimer = Clock::instance().singleShot(kHealthyAfterMs, this, [this, id] {
            if (id == m_channelId && m_authenticated)
                m_attempts = 0;
        });
        m_timer = Clock::instance().repeating(kHeartbeatMs, this, [this, id] { heartbeat(id); });
        emit authenticatedChanged(true);
        if (!self || id != m_channelId)
            return;
        if (HelloHandler onHello = m_onHello) {
            try {
                onHello();
            } catch (...) {
                // Nothing may be thrown into the event loop; the handler owns its errors.
            }
            if (!self || id != m_channelId)
                return;
        }
    }
    if (EventHandler onEvent = m_onEvent) {
        try {
            onEvent(event);
        } catch (...) {
        }
    }
}

void SyncChannel::heard(quint64 id)
{
    if (id != m_channelId)
        return;
    m_lastHeardMs = Clock::instance().monotonicMs();
    m_pingOutstanding = false;
    m_missedHeartbeats = 0;
}

void SyncChannel::heartbeat(quint64 id)
{
    if (id != m_channelId)
        return;
    checkBacklog(id);
    if (id != m_channelId)
        return;
    // A connection whose network went away without a word still takes what
    // is sent: only the server's silence tells. A ping counts as unanswered
    // once the server had the time to answer it (the event loop ran since it
    // was sent), so a thread that was held up does not count against it.
    if (m_pingOutstanding && m_loopRanSincePing && ++m_missedHeartbeats >= kMissedHeartbeatsLimit) {
        qCDebug(lcData).noquote() << QStringLiteral("sync connection dropped: the server stopped answering");
        reconnect(id);
        return;
    }
    if (!sendText(m_channel, QStringLiteral("ping"))) {
        reconnect(id);
        return;
    }
    m_channel->ping();
    m_pingOutstanding = true;
    m_loopRanSincePing = false;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (id == m_channelId)
                m_loopRanSincePing = true;
        },
        Qt::QueuedConnection);
}

void SyncChannel::fail(quint64 id, const QString &error)
{
    if (id != m_channelId)
        return;
    // The one log line of the live channel. The error comes from the socket and
    // the address carries no credentials, so nothing secret can end up here.
    qCDebug(lcData).noquote() << QStringLiteral("sync connect failed: ") + error;
    reconnect(id);
}

void SyncChannel::reconnect(quint64 id)
{
    if (m_closed || id != m_channelId)
        return;
    disconnectChannel();
    const int delayMs = backoffSeconds(m_attempts) * 1000;
    ++m_attempts;
    m_reconnectTimer.cancel();
    m_reconnectTimer = Clock::instance().singleShot(delayMs, this, [this] { connectChannel(); });
}

void SyncChannel::disconnectChannel()
{
    const bool wasAuthenticated = std::exchange(m_authenticated, false);
    m_ready = false;
    m_pingOutstanding = false;
    m_missedHeartbeats = 0;
    m_timer.cancel();
    m_healthyTimer.cancel();
    QWebSocket *socket = m_channel;
    m_channel = nullptr;
    m_channelId = 0;
    if (!socket) {
        if (wasAuthenticated)
            emit authenticatedChanged(false);
        return;
    }
    // Unsubscribe first: closing may emit synchronously, and this may run from
    // inside one of the socket's own signals, so it is never deleted directly.
    disconnect(socket, nullptr, this, nullptr);
    // A socket that reported an error may still claim to be connected while its
    // stream is gone; writing a close frame to it only earns a warning.
    // One that is closing already because of the server is dropped at once.
    if (socket->state() == QAbstractSocket::ConnectedState && socket->error() == QAbstractSocket::UnknownSocketError
        && socket->closeCode() == QWebSocketProtocol::CloseCodeNormal)
        socket->close();
    else
        socket->abort();
    socket->deleteLater();
    if (wasAuthenticated)
        emit authenticatedChanged(false);
}
