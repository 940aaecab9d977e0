#pragma once

#include "base/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

// The authenticated live channel to the backend: one WebSocket per signed-in
// device on which the server pushes changes made elsewhere and remote commands.
//
// The channel builds its address from the API base URL, sends the auth frame
// first on every connection, waits for the server's hello, then sends "ping"
// every 25 s, each with a WebSocket ping the server's socket answers. Anything
// that goes wrong (no readiness within 10 s, no hello within 6 s, a stream
// error or end, a failed send, a frame or message over the size limits,
// a heartbeat unanswered for two periods, nothing at all heard from the
// server meanwhile: a network that dropped without a word, more than
// kMaxPendingWriteBytes waiting to be written: a server that does not read)
// drops the connection and schedules the next one after
// min(2^min(attempts, 5), 30) s. The count starts over only once a connection
// has stayed authenticated for kHealthyAfterMs, so a server that says hello
// and then misbehaves is not hammered every second. close() stops it for
// good; start() may revive it.
//
// Callbacks run on the event loop from inside the socket's message handler.
// They may call close() and may even destroy the channel: the socket is only
// ever released with deleteLater(), and nothing of the channel is touched after
// a callback that destroyed it.
//
// The token is a secret: it is sent in the auth frame and never logged.
class SyncChannel : public QObject
{
    Q_OBJECT
public:
    using EventHandler = std::function<void(const QJsonObject &event)>;
    using HelloHandler = std::function<void()>;

    static constexpr int kConnectTimeoutMs = 10'000;
    static constexpr int kHelloTimeoutMs = 6'000;
    static constexpr int kHeartbeatMs = 25'000;
    // Heartbeats in a row that the server left unanswered (no frame, no
    // pong) before the connection counts as dead, whatever the socket says.
    static constexpr int kMissedHeartbeatsLimit = 2;
    // How long an authenticated connection must last before the back-off
    // starts over.
    static constexpr int kHealthyAfterMs = 60'000;
    // The longest frame and message taken from the server (its events are a
    // few hundred bytes); anything longer closes the connection at once.
    static constexpr qint64 kMaxFrameBytes = 64 * 1024;
    static constexpr qint64 kMaxMessageBytes = 256 * 1024;
    // The most bytes that may wait to be written on a connection. The
    // channel itself writes a few hundred bytes a minute, but the socket
    // answers every WebSocket ping of the server with a pong on its own: a
    // server that sends pings and never reads would have it hold ever more.
    // Past this the connection is dropped as hostile.
    static constexpr qint64 kMaxPendingWriteBytes = 256 * 1024;
    // What the socket takes from the network at a time: what one read's
    // pings make it write passes the limit above by a few times this at
    // most. The socket handles a frame only once the whole of it is in, so
    // a frame at the size limit must fit.
    static constexpr qint64 kReadChunkBytes = kMaxFrameBytes + 16;

    // baseUrl: the API base URL as the REST client holds it. onEvent receives
    // every JSON object frame from the hello on (the hello included); onHello
    // runs once per successful authentication, before the hello reaches
    // onEvent. Nothing connects before start().
    SyncChannel(QString baseUrl, QString token, QString deviceId, EventHandler onEvent, HelloHandler onHello,
                QObject *parent = nullptr);
    ~SyncChannel() override;

    // Connects unless a connection exists or a reconnection is pending; clears
    // the closed flag.
    void start();
    // Closes for good: cancels a pending reconnection and drops the connection.
    void close();

    // The renewed sign-in token; the current connection keeps the old one, the
    // next connection authenticates with this one.
    void setToken(const QString &token) { m_token = token; }

    // Whether the server's hello arrived on the current connection (and the
    // server has not gone silent since).
    [[nodiscard]] bool authenticated() const { return m_authenticated; }
    // When the server was last heard on the current connection (monotonic
    // project time): a frame or an answer to the heartbeat's ping.
    [[nodiscard]] qint64 lastHeardMs() const { return m_lastHeardMs; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    // Whether a socket is open or opening.
    [[nodiscard]] bool hasConnection() const { return m_channelId != 0; }
    [[nodiscard]] bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    // Reconnections since the back-off last started over.
    [[nodiscard]] int attempts() const { return m_attempts; }
    // Text frames taken from the server on every connection so far.
    [[nodiscard]] int framesReceived() const { return m_framesReceived; }
    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    [[nodiscard]] QString deviceId() const { return m_deviceId; }
    // The socket address: wss for an https base URL, else ws; the same host;
    // the port only when the base URL names one; the base path + "/ws"; no query.
    [[nodiscard]] QUrl uri() const;

signals:
    // authenticated() changed: the hello arrived, or the connection went.
    // Emitted from inside the channel's own work: a listener reads and
    // repaints, it neither closes nor destroys the channel here.
    void authenticatedChanged(bool authenticated);

private:
    // Each connection gets a serial number; handlers and timers carry it so that
    // a stale connection can never tear down or reconnect a newer one (a socket
    // address may be reused once the old socket is deleted). 0 means none.
    void connectChannel();
    void onReady(quint64 id);
    void onLost(quint64 id, const QString &error);
    // The socket gave up on the connection itself (an oversized frame or
    // message, a protocol violation): drop it now, without waiting for the
    // server's part of the closing handshake.
    void onClosing(quint64 id);
    void onMessage(quint64 id, const QString &text);
    // Drops the connection when more waits to be written than the limit.
    void checkBacklog(quint64 id);
    void heartbeat(quint64 id);
    void heard(quint64 id);
    void fail(quint64 id, const QString &error);
    void reconnect(quint64 id);
    void disconnectChannel();

    QString m_baseUrl;
    QString m_token;
    QString m_deviceId;
    EventHandler m_onEvent;
    HelloHandler m_onHello;

    QPointer<QWebSocket> m_channel;
    quint64 m_channelId = 0;
    quint64 m_lastId = 0;
    bool m_ready = false;  // the current socket finished its handshake
    ClockTimer m_timer;    // connect time-out, then hello wait, then heartbeat
    ClockTimer m_reconnectTimer;
    ClockTimer m_healthyTimer;
    int m_attempts = 0;
    int m_framesReceived = 0;
    qint64 m_lastHeardMs = 0;
    bool m_pingOutstanding = false;   // nothing heard since the last ping
    bool m_loopRanSincePing = false;  // the server had the time to answer it
    int m_missedHeartbeats = 0;
    bool m_closed = false;
    bool m_authenticated = false;
};
