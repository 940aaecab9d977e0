#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body as the backend received it.
struct FakePart
{
    QByteArray name;
    QByteArray filename;     // empty for a text field
    QByteArray contentType;  // empty when the part sent none
    FakeHeaders headers;     // the part's own headers, in order
    QByteArray data;

    bool operator==(const FakePart &) const = default;
};

// One request as it arrived on the wire.
struct FakeRequest
{
    QByteArray method;
    QByteArray rawPath;   // as sent, still percent-encoded, without the query
    QString path;         // rawPath decoded (for display and exact-path matching)
    QByteArray rawQuery;  // as sent, without "?"
    QUrlQuery query;
    FakeHeaders headers;            // in the order the client sent them, names as sent
    QByteArray body;                // de-chunked
    QList<FakePart> parts;          // filled for multipart/form-data bodies
    QMap<QString, QString> params;  // path parameters of the matching route, decoded

    [[nodiscard]] bool hasHeader(const QByteArray &name) const;  // case-insensitive
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] QList<QByteArray> headerNames() const;
    // The body parsed as JSON (a bare scalar too); Undefined when it is not JSON.
    [[nodiscard]] QJsonValue json() const;
    [[nodiscard]] const FakePart *part(const QByteArray &name) const;
    // The decoded path segments ("/a/b%2Fc" gives "a", "b/c").
    [[nodiscard]] QStringList segments() const;
};

// A scripted answer. The factory functions build the body; the delivery
// modifiers decide when (or whether) it is sent.
struct FakeReply
{
    enum class Delivery {
        Now,      // as soon as the request is complete
        Delayed,  // after delayMs on the project clock (advance a FakeClock to send it)
        Held,     // until FakeBackend::releaseHeld()
        Never,    // the connection stays open and silent
        Drop,     // the connection is closed without a reply
    };

    int status = 200;
    FakeHeaders headers;
    QByteArray body;
    // A body of this many filler bytes written as the client reads it (never
    // held in memory at once); -1 sends `body`. See streamed().
    qint64 streamBytes = -1;
    bool announceLength = true;
    Delivery delivery = Delivery::Now;
    int delayMs = 0;

    // JSON body; a scalar is written bare ("42", "\"text\"", "null").
    static FakeReply json(const QJsonValue &value, int status = 200);
    static FakeReply raw(const QByteArray &body, int status = 200,
                         const QByteArray &contentType = "text/plain; charset=utf-8");
    static FakeReply empty(int status = 204);
    // The backend's error shape: {"detail": detail}.
    static FakeReply error(int status, const QJsonValue &detail);
    // A body of `bytes` filler bytes ("x") sent in chunks while the client
    // keeps reading: a huge or endless reply that costs the backend no memory.
    // Without announceLength no Content-Length is sent and the body ends when
    // the connection closes.
    static FakeReply streamed(qint64 bytes, int status = 200, bool announceLength = true,
                              const QByteArray &contentType = "application/json");

    [[nodiscard]] FakeReply withHeader(const QByteArray &name, const QByteArray &value) const;
    [[nodiscard]] FakeReply delayed(int ms) const;
    [[nodiscard]] FakeReply held() const;
    [[nodiscard]] FakeReply never() const;
    [[nodiscard]] FakeReply dropped() const;
};

using FakeHandler = std::function<FakeReply(const FakeRequest &)>;

// An HTTP/1.1 server on 127.0.0.1 (random port) standing in for the backend,
// with a WebSocket endpoint at "/ws" on the same port and a second listener
// that accepts connections and never answers.
//
// A request is answered by the first of: the error-by-path table, the next
// one-shot reply queued for its method and path, the reply set for its method
// and path, the most recently added matching route, the default handler, and
// finally 404 {"detail": {"code": "not_found", "message": "没有这个接口"}}.
// Paths are compared without the query; "*" as a method matches any method.
// Every request is logged before it is answered.
class FakeBackend : public QObject
{
    Q_OBJECT
public:
    // port 0 picks a free port (tests); the runnable tool asks for a fixed one.
    explicit FakeBackend(QObject *parent = nullptr, quint16 port = 0);
    ~FakeBackend() override;

    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString baseUrl() const;  // "http://127.0.0.1:<port>"
    [[nodiscard]] QUrl wsUrl() const;       // "ws://127.0.0.1:<port>/ws"
    [[nodiscard]] quint16 silentPort() const;
    [[nodiscard]] QString silentBaseUrl() const;  // accepts, reads nothing, answers nothing
    [[nodiscard]] int silentConnectionCount() const;
    // Requests that the backends alive now keep unanswered on purpose: held,
    // never answered, delayed on the project clock, or on the silent listener.
    [[nodiscard]] static int unansweredOnPurpose();
    // A loopback port with nothing listening (connections are refused).
    static quint16 closedPort();

    // ---- scripting
    void on(const QByteArray &method, const QString &path, const FakeReply &reply);
    void once(const QByteArray &method, const QString &path, const FakeReply &reply);
    // pattern segments "{name}" match one path segment; the decoded value is in
    // FakeRequest::params. Later routes win over earlier ones.
    void route(const QByteArray &method, const QString &pattern, FakeHandler handler);
    void setDefaultHandler(FakeHandler handler);
    void setErrorForPath(const QString &path, const FakeReply &reply);
    void setErrorForPath(const QString &path, int status, const QJsonValue &detail = QJsonValue());
    void clearErrorForPath(const QString &path);
    void reset();  // forgets every script, route, error and the log (connections stay)

    // ---- request log
    [[nodiscard]] const QList<FakeRequest> &requests() const { return m_log; }
    [[nodiscard]] QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    [[nodiscard]] FakeRequest lastRequest() const;
    void clearLog() { m_log.clear(); }
    // Spins the event loop until count requests are logged (true) or the
    // watchdog of timeoutMs real milliseconds runs out (false).
    bool waitForRequests(int count, int timeoutMs = 5000);

    // ---- replies waiting for release
    [[nodiscard]] int heldCount() const;
    void releaseHeld(int count = -1);  // oldest first; -1 releases all
    // Answers the pending requests whose reply is Never or Delayed at once
    // (not Held ones): closes their connections.
    void dropPending();

    // ---- WebSocket at "/ws"
    // A scripted reply or error for GET /ws refuses the upgrade with that reply.
    [[nodiscard]] int wsClientCount() const;                               // open connections
    [[nodiscard]] QWebSocket *wsClient(int index = -1) const;              // -1: the latest
    [[nodiscard]] QStringList wsReceived() const { return m_wsReceived; }  // texts from every client
    void clearWsReceived() { m_wsReceived.clear(); }
    void wsSend(const QString &text, int client = -1);
    void wsSendJson(const QJsonValue &value, int client = -1);
    void wsClose(int client = -1, int code = 1000, const QString &reason = QString());
    void wsDrop(int client = -1);  // aborts the TCP connection without a close frame
    // The connection stays open but the server reads and answers nothing
    // more on it, not even a WebSocket ping: a network that dropped silently.
    void wsFreeze(int client = -1);
    // Writes one text frame header announcing payloadBytes, then filler
    // payload while the client keeps reading (raw bytes on the connection).
    void wsStreamFrame(qint64 payloadBytes, int client = -1);
    // A server that floods the client with WebSocket pings and never reads
    // its answers: reading stops on the connection (what the client sends
    // waits in the network), and pings with payloadBytes (0 to 125) of
    // filler are written as fast as the client takes them, until the
    // connection closes. The backend itself holds at most a megabyte of them.
    void wsPingFlood(int client = -1, int payloadBytes = 0);
    void wsPingFlood(QWebSocket *client, int payloadBytes = 0);

    // Filler bytes written so far by streamed replies, frames and ping floods.
    [[nodiscard]] qint64 streamedBytes() const { return m_streamedBytes; }
    bool waitForWsClients(int count, int timeoutMs = 5000);
    bool waitForWsMessages(int count, int timeoutMs = 5000);

signals:
    void requestLogged(const FakeRequest &request);
    void wsClientConnected(QWebSocket *client);
    void wsMessageReceived(const QString &text);

private:
    struct Connection;
    struct Pending;
    struct Route
    {
        QByteArray method;
        QStringList pattern;
        FakeHandler handler;
    };

    void onNewConnection();
    void onReadyRead(Connection *connection);
    bool parseOne(Connection *connection);
    void dispatch(Connection *connection, FakeRequest request);
    FakeReply answerFor(FakeRequest &request);
    void deliver(const std::shared_ptr<Pending> &pending);
    void send(Connection *connection, const FakeReply &reply);
    void upgrade(Connection *connection);
    void acceptWebSocket();
    QWebSocket *pickClient(int index) const;
    // The connection under a WebSocket client, or none.
    QTcpSocket *wsSocketOf(const QWebSocket *client) const;
    bool spinUntil(const std::function<bool()> &done, int timeoutMs);
    // Feeds remaining filler bytes to socket as it drains; closes it at the end
    // when closeAtEnd.
    void pump(QTcpSocket *socket, qint64 remaining, bool closeAtEnd);

    QTcpServer *m_server = nullptr;
    QTcpServer *m_silent = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QList<QPointer<QTcpSocket>> m_silentSockets;
    std::vector<std::unique_ptr<Connection>> m_connections;

    QMap<QPair<QByteArray, QString>, FakeReply> m_replies;
    QMap<QPair<QByteArray, QString>, std::deque<FakeReply>> m_onceReplies;
    QList<Route> m_routes;
    FakeHandler m_defaultHandler;
    QHash<QString, FakeReply> m_errors;

    QList<FakeRequest> m_log;
    std::deque<std::shared_ptr<Pending>> m_held;
    std::vector<std::shared_ptr<Pending>> m_waiting;  // Never and Delayed replies

    QList<QPointer<QWebSocket>> m_wsClients;
    QList<QPointer<QTcpSocket>> m_wsSockets;  // the connections under the WebSocket clients
    qint64 m_streamedBytes = 0;
    QStringList m_wsReceived;
};

QDebug operator<<(QDebug debug, const FakeRequest &request);
