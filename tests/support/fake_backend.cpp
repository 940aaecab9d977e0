/*
 * Plays the server side of HTTP and WebSocket traffic on the local host, so that a test can script
 * answers and inspect what the client sent. Bytes from a socket go through onReadyRead() and
 * parseOne() to dispatch(), which asks answerFor() for a reply, logs the request and then sends
 * the reply, delays it, holds it back or cuts the connection. Each connection has one request in
 * progress at a time; what arrives meanwhile stays in its buffer until deliver() goes on with it.
 * A WebSocket handshake for /ws leaves this path and is handed, still unread, to a
 * QWebSocketServer. Everything runs on Qt signals, so a waiting test has to keep the event loop
 * turning, as spinUntil() does.
 */
#include "fake_backend.h"

#include "base/clock.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <vector>

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

// Every backend alive, for what they keep unanswered on purpose.
std::vector<const FakeBackend *> &fakeBackendsAlive()
{
    // Constructors add to this list and destructors remove from it without a lock, so backends
    // belong on one thread.
    static std::vector<const FakeBackend *> backends;
    return backends;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // The number still goes out as given; only the phrase is generic, so a test can use a status
    // that is not listed.
    default:
        return "Status";
    }
}

// The first match wins when a header is repeated. A missing header and one with an empty value
// both come back empty; hasHeader() tells them apart.
QByteArray headerValue(const FakeHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Parses `name="value"; other=x` parameters of a header value such as
// Content-Type or Content-Disposition. Keys are lower-cased.
QMap<QByteArray, QByteArray> headerParams(const QByteArray &value)
{
    QMap<QByteArray, QByteArray> params;
    // Skips the main value: in `form-data; name="a"` parsing starts at the semicolon. Without a
    // semicolon the index is -1, the loop does not run and the map stays empty.
    int i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i;
        while (i < value.size() && value[i] == ' ')
            ++i;
        const int eq = value.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray key = value.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        QByteArray v;
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value.
                if (value[j] == '\\' && j + 1 < value.size())
                    ++j;
                v += value[j++];
            }
            ++j;  // closing quote
            // The search starts after the closing quote, so a semicolon inside the quotes does not
            // split the value.
            i = value.indexOf(';', j);
        } else {
            const int end = value.indexOf(';', j);
            v = value.mid(j, end < 0 ? -1 : end - j).trimmed();
            i = end;
        }
        // A repeated key keeps its last value.
        params.insert(key, v);
    }
    return params;
}

// Expects the block without the request line. Order and repeated headers are kept, since the
// result is a list and not a map.
FakeHeaders parseHeaderLines(QByteArrayView block)
{
    FakeHeaders headers;
    for (const QByteArray &line : block.toByteArray().split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        if (trimmed.isEmpty())
            continue;
        // Skips lines without a colon and lines that start with one, which would give an empty
        // name.
        const int colon = trimmed.indexOf(':');
        if (colon <= 0)
            continue;
        headers.append({trimmed.left(colon), trimmed.mid(colon + 1).trimmed()});
    }
    return headers;
}

// Walks from delimiter to delimiter and stops at the first part that is not complete, returning
// those before it. With boundary `b` and body `--b\r\nA: 1\r\n\r\nhi\r\n--b--`, the headers start
// at 5 and end at 9, the next delimiter's line break is at 15, and the data is the 2 bytes from
// 13.
QList<FakePart> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<FakePart> parts;
    const QByteArray delimiter = "--" + boundary;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;  // closing delimiter
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const int headerEnd = body.indexOf(kHeaderEnd, pos);
        if (headerEnd < 0)
            break;
        const int next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        FakePart part;
        part.headers = parseHeaderLines(QByteArrayView(body).sliced(pos, headerEnd - pos));
        const auto disposition = headerParams(headerValue(part.headers, "Content-Disposition"));
        part.name = disposition.value("name");
        part.filename = disposition.value("filename");
        part.contentType = headerValue(part.headers, "Content-Type");
        // The line break before the next delimiter belongs to the delimiter, so it is not part of
        // the data.
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Steps over that line break only, so that pos is on the delimiter again, as the top of
        // the loop expects.
        pos = next + 2;
    }
    return parts;
}

// Splits before decoding, so an encoded slash stays inside its segment: `/a//b%2Fc` gives `a` and
// `b/c`. Empty segments are dropped, so leading, doubled and trailing slashes make no difference.
QStringList splitPath(const QByteArray &rawPath)
{
    QStringList segments;
    for (const QByteArray &segment : rawPath.split('/')) {
        if (!segment.isEmpty())
            segments << QUrl::fromPercentEncoding(segment);
    }
    return segments;
}

QByteArray writeJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument writes only objects and arrays: write the scalar inside a
    // list and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the number 5 the wrapped text is `[5]`, 3 bytes long, and the 1 byte from index 1 is
    // kept.
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

// ------------------------------------------------------------------ FakeRequest

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray FakeRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QList<QByteArray> FakeRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names << h.first;
    return names;
}

// Returns Undefined for a body that is not JSON, which differs from a body holding null.
QJsonValue FakeRequest::json() const
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return doc.object();
        return doc.array();
    }
    // A bare scalar is parsed as the only element of a list. The size check turns away an empty
    // body, which becomes `[]`, and `1,2`, which becomes a list of two.
    const auto wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

// The pointer leads into this request's own list, so it must not outlive the request, and a
// temporary copy will not do. The first part with the name wins; null means there is none.
const FakePart *FakeRequest::part(const QByteArray &name) const
{
    for (const auto &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// Uses the raw path because path is already decoded, where an encoded slash can no longer be told
// from a separator.
QStringList FakeRequest::segments() const
{
    return splitPath(rawPath);
}

QDebug operator<<(QDebug debug, const FakeRequest &request)
{
    // Puts the caller's spacing back on return, so nospace() does not affect what is printed after
    // the request.
    QDebugStateSaver saver(debug);
    debug.nospace() << request.method << ' ' << request.rawPath;
    if (!request.rawQuery.isEmpty())
        debug << '?' << request.rawQuery;
    debug << " (" << request.body.size() << " bytes)";
    return debug;
}

// -------------------------------------------------------------------- FakeReply

FakeReply FakeReply::json(const QJsonValue &value, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = writeJson(value);
    return reply;
}

FakeReply FakeReply::raw(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    // An empty content type leaves the header out altogether instead of sending it with no value.
    if (!contentType.isEmpty())
        reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    reply.body = body;
    return reply;
}

// Only the byte count is stored. send() sees streamBytes and lets pump() produce the filler, so a
// huge reply needs no huge buffer.
FakeReply FakeReply::streamed(qint64 bytes, int status, bool announceLength, const QByteArray &contentType)
{
    FakeReply reply = raw(QByteArray(), status, contentType);
    reply.streamBytes = bytes;
    reply.announceLength = announceLength;
    return reply;
}

FakeReply FakeReply::empty(int status)
{
    FakeReply reply;
    reply.status = status;
    return reply;
}

FakeReply FakeReply::error(int status, const QJsonValue &detail)
{
    return json(QJsonObject{{"detail", detail}}, status);
}

// Adds and does not replace: a name that is already there goes out twice. Like the delivery
// methods below, it changes a copy, so one base reply can serve several scripts.
FakeReply FakeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeReply copy = *this;
    copy.headers.append(qMakePair(name, value));
    return copy;
}

// Delivery is a single field, so the last of these calls wins: a reply made with delayed(5).held()
// waits for releaseHeld() and ignores the 5 ms.
FakeReply FakeReply::delayed(int ms) const
{
    FakeReply copy = *this;
    copy.delivery = Delivery::Delayed;
    copy.delayMs = ms;
    return copy;
}

FakeReply FakeReply::held() const
{
    FakeReply copy = *this;
    copy.delivery = Delivery::Held;
    return copy;
}

// Unlike a held reply, this one cannot be released; it waits until dropPending() or the end of the
// backend.
FakeReply FakeReply::never() const
{
    FakeReply copy = *this;
    copy.delivery = Delivery::Never;
    return copy;
}

// The request is still logged; the connection is then aborted without a byte of answer.
FakeReply FakeReply::dropped() const
{
    FakeReply copy = *this;
    copy.delivery = Delivery::Drop;
    return copy;
}

// ------------------------------------------------------------------ FakeBackend

struct FakeBackend::Connection
{
    // Becomes null when the socket is destroyed, so check it after anything that can run other
    // code.
    QPointer<QTcpSocket> socket;
    // Bytes taken from the socket but not parsed yet: part of a request, or further requests sent
    // before the current one was answered.
    QByteArray buffer;
    bool busy = false;  // a request on this connection waits for its reply
    // Also set when a streamed reply takes the connection over, while the socket is still open.
    // Nothing is parsed after that.
    bool closed = false;
    // Both handles are kept so that upgrade() can cut just these handlers before it gives the
    // socket away.
    QMetaObject::Connection readyRead;
    QMetaObject::Connection disconnected;
};

struct FakeBackend::Pending
{
    // The client may disconnect while the reply waits, so this must be able to become null.
    QPointer<QTcpSocket> socket;
    FakeReply reply;
    // Set for delayed replies only.
    ClockTimer timer;
};

// Port 0 lets the system choose a free port, which port() then reports. The WebSocket server never
// listens itself; upgrade() feeds it sockets accepted by m_server. Failing to listen ends the
// process.
FakeBackend::FakeBackend(QObject *parent, quint16 port)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_silent(new QTcpServer(this))
    , m_wsServer(new QWebSocketServer(QStringLiteral("fake-backend"), QWebSocketServer::NonSecureMode, this))
{
    fakeBackendsAlive().push_back(this);
    if (!m_server->listen(QHostAddress::LocalHost, port))
        qFatal("fake backend cannot listen: %s", qPrintable(m_server->errorString()));
    if (!m_silent->listen(QHostAddress::LocalHost, 0))
        qFatal("fake backend cannot listen: %s", qPrintable(m_silent->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &FakeBackend::onNewConnection);
    connect(m_silent, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_silent->nextPendingConnection())
            m_silentSockets << socket;  // kept open, never read
    });
    connect(m_wsServer, &QWebSocketServer::newConnection, this, &FakeBackend::acceptWebSocket);
}

FakeBackend::~FakeBackend()
{
    std::erase(fakeBackendsAlive(), this);
    // The timer callbacks use this object, so they are cancelled before it goes away.
    for (auto &held : m_held)
        held->timer.cancel();
    for (auto &pending : m_waiting)
        pending->timer.cancel();
    for (auto &client : m_wsClients) {
        if (client) {
            // abort() emits disconnected, and our handler for it removes the client from
            // m_wsClients, the list being walked here. Disconnecting first keeps the list still.
            client->disconnect(this);
            client->abort();
        }
    }
    // These handlers hold raw pointers to the Connection records, which go away with
    // m_connections.
    for (auto &connection : m_connections) {
        QObject::disconnect(connection->readyRead);
        QObject::disconnect(connection->disconnected);
    }
}

quint16 FakeBackend::port() const
{
    return m_server->serverPort();
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FakeBackend::wsUrl() const
{
    // The path has to match the one onReadyRead() compares with to recognise a handshake.
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()));
}

quint16 FakeBackend::silentPort() const
{
    return m_silent->serverPort();
}

QString FakeBackend::silentBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(silentPort());
}

// m_silentSockets keeps entries for clients that have gone, so its size would count too many; the
// state is checked instead.
int FakeBackend::silentConnectionCount() const
{
    return int(std::count_if(m_silentSockets.begin(), m_silentSockets.end(),
                             [](const auto &s) { return s && s->state() == QAbstractSocket::ConnectedState; }));
}

// Adds up held replies, waiting ones (delayed or never sent) and open silent connections over all
// living backends, so a request hanging for another reason can be told from one a test left
// hanging.
int FakeBackend::unansweredOnPurpose()
{
    int count = 0;
    for (const FakeBackend *backend : fakeBackendsAlive())
        count += int(backend->m_held.size() + backend->m_waiting.size()) + backend->silentConnectionCount();
    return count;
}

// Listens on a port chosen by the system and lets it go, so a connection there is refused as long
// as nothing else takes the port.
quint16 FakeBackend::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// ---- scripting

void FakeBackend::on(const QByteArray &method, const QString &path, const FakeReply &reply)
{
    // A second call for the same method and path replaces the first. The path is compared with the
    // decoded request path without its query, and the method `*` stands for any method.
    m_replies.insert({method.toUpper(), path}, reply);
}

void FakeBackend::once(const QByteArray &method, const QString &path, const FakeReply &reply)
{
    // Replies queue up and are used one per request in the order given. Once the queue is empty,
    // the reply from on() applies again.
    m_onceReplies[{method.toUpper(), path}].push_back(reply);
}

// Segments in braces match any value and are captured under the name inside; the number of
// segments must be equal.
void FakeBackend::route(const QByteArray &method, const QString &pattern, FakeHandler handler)
{
    m_routes.append(Route{method.toUpper(), pattern.split('/', Qt::SkipEmptyParts), std::move(handler)});
}

void FakeBackend::setDefaultHandler(FakeHandler handler)
{
    m_defaultHandler = std::move(handler);
}

// Applies to every method on the path and comes before all other scripting, until it is cleared or
// reset() runs.
void FakeBackend::setErrorForPath(const QString &path, const FakeReply &reply)
{
    m_errors.insert(path, reply);
}

void FakeBackend::setErrorForPath(const QString &path, int status, const QJsonValue &detail)
{
    setErrorForPath(path, detail.isUndefined() || detail.isNull()
                              ? FakeReply::error(status, QJsonObject{{"code", "error"}, {"message", "error"}})
                              : FakeReply::error(status, detail));
}

void FakeBackend::clearErrorForPath(const QString &path)
{
    m_errors.remove(path);
}

// Clears the scripts and the request log only. Open connections, held or waiting replies and
// received WebSocket messages stay as they are.
void FakeBackend::reset()
{
    m_replies.clear();
    m_onceReplies.clear();
    m_routes.clear();
    m_defaultHandler = nullptr;
    m_errors.clear();
    m_log.clear();
}

// The method `*` takes requests of any method. The path is the decoded one, without the query.
QList<FakeRequest> FakeBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> found;
    for (const auto &request : m_log) {
        if ((method == "*" || request.method == method.toUpper()) && request.path == path)
            found << request;
    }
    return found;
}

FakeRequest FakeBackend::lastRequest() const
{
    return m_log.isEmpty() ? FakeRequest{} : m_log.last();
}

// Processes events while it waits, which the backend needs to accept and answer at all. Returns
// false on timeout.
bool FakeBackend::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Counts the whole log since the last reset(), not just requests that arrive during the call.
bool FakeBackend::waitForRequests(int count, int timeoutMs)
{
    return spinUntil([&] { return m_log.size() >= count; }, timeoutMs);
}

int FakeBackend::heldCount() const
{
    return int(m_held.size());
}

// Releases the oldest first. A negative count releases everything and 0 nothing; with three held,
// a count of 2 leaves the newest.
void FakeBackend::releaseHeld(int count)
{
    while (!m_held.empty() && count != 0) {
        auto pending = m_held.front();
        // Removed before delivery, because deliver() may parse the next buffered request and add
        // its reply to m_held. With a negative count, the loop releases that one too.
        m_held.pop_front();
        pending->reply.delivery = FakeReply::Delivery::Now;
        deliver(pending);
        if (count > 0)
            --count;
    }
}

// Aborts the connections of delayed and never-sent replies. Held ones are not touched.
void FakeBackend::dropPending()
{
    // Emptied first, so that whatever abort() sets off cannot change the list being walked.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &pending : waiting) {
        pending->timer.cancel();
        if (pending->socket)
            pending->socket->abort();
    }
}

// ---- connections and parsing

void FakeBackend::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // Stays valid while m_connections grows, as the vector moves the owning pointers and not
        // the records.
        Connection *raw = connection.get();
        connection->readyRead = connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connection->disconnected = connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            QObject::disconnect(raw->readyRead);
            QObject::disconnect(raw->disconnected);
            raw->closed = true;
            if (raw->socket)
                raw->socket->deleteLater();
            // Disconnection can happen inside onReadyRead (a dropped reply):
            // forget the connection only once that call has returned.
            QMetaObject::invokeMethod(
                this, [this, raw] { std::erase_if(m_connections, [raw](const auto &c) { return c.get() == raw; }); },
                Qt::QueuedConnection);
        });
        m_connections.push_back(std::move(connection));
        // Data may have arrived before readyRead was connected, and would then raise no signal.
        // This has to follow the push_back, because deliver() looks the connection up in
        // m_connections.
        if (socket->bytesAvailable() > 0)
            onReadyRead(raw);
    }
}

void FakeBackend::onReadyRead(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->closed)
        return;
    // A handshake can only begin between requests; with bytes in the buffer or a reply
    // outstanding, new data belongs to plain HTTP.
    if (connection->buffer.isEmpty() && !connection->busy) {
        // A WebSocket handshake must stay unread in the socket so that the
        // WebSocket server can read it: only peek at it here.
        const QByteArray peeked = socket->peek(socket->bytesAvailable());
        const int end = peeked.indexOf(kHeaderEnd);
        // The bytes stay in the socket and are peeked at again with the next signal. From 64 KiB
        // without a header end, they are read as ordinary data.
        if (end < 0 && peeked.size() < 64 * 1024)
            return;  // wait for the whole header block
        const int lineEnd = peeked.indexOf("\r\n");
        const QList<QByteArray> requestLine = peeked.left(lineEnd).split(' ');
        // With a request line and no headers, both searches find the same place: for `GET /
        // HTTP/1.1` lineEnd and end are 14, the length comes to -2 and is raised to 0.
        const FakeHeaders headers = parseHeaderLines(
            QByteArrayView(peeked).sliced(lineEnd + 2, std::max(0, end - lineEnd - 2)));
        if (end >= 0 && requestLine.size() == 3 && requestLine[1].split('?').first() == "/ws"
            && headerValue(headers, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            upgrade(connection);
            return;
        }
    }
    // Read even while a reply is outstanding; the loop below then does nothing, and deliver()
    // parses the buffer later.
    connection->buffer += socket->readAll();
    while (!connection->closed && !connection->busy && parseOne(connection)) {
    }
}

// Takes one complete request off the front of the buffer and dispatches it. Returns false with the
// buffer untouched if bytes are missing, and the next call starts again from the beginning. A
// malformed request also returns false, after aborting the connection.
bool FakeBackend::parseOne(Connection *connection)
{
    QByteArray &buffer = connection->buffer;
    const int end = buffer.indexOf(kHeaderEnd);
    if (end < 0)
        return false;
    const int lineEnd = buffer.indexOf("\r\n");
    const QList<QByteArray> requestLine = buffer.left(lineEnd).split(' ');
    if (requestLine.size() != 3) {
        connection->socket->abort();
        return false;
    }
    FakeRequest request;
    request.method = requestLine[0].toUpper();
    const QByteArray target = requestLine[1];
    const int question = target.indexOf('?');
    request.rawPath = question < 0 ? target : target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    request.query = QUrlQuery(QString::fromLatin1(request.rawQuery));
    request.headers = parseHeaderLines(QByteArrayView(buffer).sliced(lineEnd + 2, std::max(0, end - lineEnd - 2)));

    int consumed = end + 4;
    // Chunked encoding takes precedence over Content-Length. Counted from the start of the body,
    // `5\r\nhello\r\n0\r\n\r\n` gives size 5 with data at 3, moves pos to 10, reads size 0 there
    // and ends at 15.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        int pos = consumed;
        for (;;) {
            const int sizeEnd = buffer.indexOf("\r\n", pos);
            if (sizeEnd < 0)
                return false;
            bool ok = false;
            // Chunk sizes are hexadecimal, so `1a` means 26; anything after a semicolon is an
            // extension and is ignored.
            const int size = buffer.mid(pos, sizeEnd - pos).split(';').first().trimmed().toInt(&ok, 16);
            if (!ok) {
                connection->socket->abort();
                return false;
            }
            // The size line, the data and the line break after the data must all be there before
            // the chunk is taken.
            if (buffer.size() < sizeEnd + 2 + size + 2)
                return false;
            if (size == 0) {
                const int trailerEnd = buffer.indexOf("\r\n", sizeEnd + 2);
                if (trailerEnd < 0)
                    return false;
                pos = trailerEnd + 2;
                break;
            }
            body += buffer.mid(sizeEnd + 2, size);
            pos = sizeEnd + 2 + size + 2;
        }
        request.body = body;
        consumed = pos;
    } else {
        // Without the header the length is 0, and the request has an empty body.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < consumed + length)
            return false;
        request.body = buffer.mid(consumed, length);
        consumed += int(length);
    }
    // Must come before dispatch(): an immediate reply makes deliver() call parseOne() again on
    // this buffer, which would otherwise find the same request once more.
    buffer.remove(0, consumed);

    const QByteArray contentType = request.header("Content-Type");
    if (contentType.toLower().startsWith("multipart/")) {
        // Taken from the header as sent, not from the lower-cased text, because boundaries are
        // case-sensitive.
        const QByteArray boundary = headerParams(contentType).value("boundary");
        if (!boundary.isEmpty())
            request.parts = parseMultipart(request.body, boundary);
    }
    dispatch(connection, std::move(request));
    return true;
}

// The order is: error for the path, one-time replies, fixed replies, routes, default handler, 404.
// It is not a pure lookup: it uses up a one-time reply and fills in the request's params.
FakeReply FakeBackend::answerFor(FakeRequest &request)
{
    const auto key = qMakePair(request.method, request.path);
    if (m_errors.contains(request.path))
        return m_errors.value(request.path);
    // An exact method goes before `*`. Used-up queues stay in the map, hence the check for an
    // empty one.
    for (const auto &k : {key, qMakePair(QByteArray("*"), request.path)}) {
        auto it = m_onceReplies.find(k);
        if (it != m_onceReplies.end() && !it->empty()) {
            FakeReply reply = it->front();
            it->pop_front();
            return reply;
        }
    }
    for (const auto &k : {key, qMakePair(QByteArray("*"), request.path)}) {
        auto it = m_replies.find(k);
        if (it != m_replies.end())
            return *it;
    }
    const QStringList segments = request.segments();
    // The route added last is tried first, so a test can override a general route that was set up
    // earlier.
    for (auto route = m_routes.crbegin(); route != m_routes.crend(); ++route) {
        if (route->method != "*" && route->method != request.method)
            continue;
        if (route->pattern.size() != segments.size())
            continue;
        QMap<QString, QString> params;
        bool match = true;
        for (int i = 0; i < segments.size() && match; ++i) {
            const QString &p = route->pattern[i];
            // For the pattern `/items/{id}` and the path `/items/42`, the first segment is
            // compared as text and the second sets params `id` to `42`.
            if (p.startsWith('{') && p.endsWith('}'))
                params.insert(p.mid(1, p.size() - 2), segments[i]);
            else
                match = p == segments[i];
        }
        if (match) {
            request.params = params;
            return route->handler(request);
        }
    }
    if (m_defaultHandler)
        return m_defaultHandler(request);
    return FakeReply::error(404, QJsonObject{{"code", "not_found"}, {"message", QStringLiteral("没有这个接口")}});
}

void FakeBackend::dispatch(Connection *connection, FakeRequest request)
{
    // Comes before the logging, so that the logged copy has its params. A handler that looks at
    // the log does not find its own request there yet.
    FakeReply reply = answerFor(request);
    m_log.append(request);
    emit requestLogged(request);

    // The handler and the slots of requestLogged have run by now, and the socket may have gone
    // meanwhile.
    if (!connection->socket)
        return;
    // Stops the parsing loops until deliver() clears it, so replies leave in the order of the
    // requests.
    connection->busy = true;
    auto pending = std::make_shared<Pending>();
    pending->socket = connection->socket;
    pending->reply = std::move(reply);
    switch (pending->reply.delivery) {
    case FakeReply::Delivery::Now:
    case FakeReply::Delivery::Drop:
        deliver(pending);
        break;
    case FakeReply::Delivery::Delayed:
        // This list owns the entry and the callback only watches it, so the callback does nothing
        // once dropPending() has removed the entry.
        m_waiting.push_back(pending);
        pending->timer = Clock::instance().singleShot(pending->reply.delayMs, connection->socket,
                                                      [this, weak = std::weak_ptr<Pending>(pending)] {
                                                          if (auto p = weak.lock()) {
                                                              p->reply.delivery = FakeReply::Delivery::Now;
                                                              deliver(p);
                                                          }
                                                      });
        break;
    case FakeReply::Delivery::Held:
        m_held.push_back(pending);
        break;
    case FakeReply::Delivery::Never:
        // No timer is started; the entry is kept so that dropPending() and unansweredOnPurpose()
        // can find it.
        m_waiting.push_back(pending);
        break;
    }
}

// Callers need a shared pointer of their own, because the erase may drop the one in m_waiting
// while pending is still in use. For replies that never waited, the erase finds nothing.
void FakeBackend::deliver(const std::shared_ptr<Pending> &pending)
{
    std::erase(m_waiting, pending);
    QTcpSocket *socket = pending->socket;
    if (!socket)
        return;
    // Looked up anew through the socket, since the Connection may have been removed while the
    // reply waited.
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [socket](const auto &c) { return c->socket == socket; });
    if (it == m_connections.end())
        return;
    Connection *connection = it->get();
    if (connection->closed)
        return;
    if (pending->reply.delivery == FakeReply::Delivery::Drop) {
        // busy stays set, so nothing more is parsed; the disconnected handler removes the
        // connection.
        socket->abort();
        return;
    }
    send(connection, pending->reply);
    connection->busy = false;
    // A request that arrived while this one was being answered.
    while (!connection->closed && connection->socket && !connection->busy && parseOne(connection)) {
    }
}

void FakeBackend::send(Connection *connection, const FakeReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        // A Content-Length set by the script is sent as it is, so a reply can announce a length
        // that differs from its body.
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (reply.streamBytes >= 0) {
        if (!hasLength && reply.announceLength)
            out += "Content-Length: " + QByteArray::number(reply.streamBytes) + "\r\n";
        else if (!hasLength)
            out += "Connection: close\r\n";
        out += "\r\n";
        connection->socket->write(out);
        // The connection serves nothing else: its requests are no longer read.
        connection->closed = true;
        pump(connection->socket, reply.streamBytes, !reply.announceLength);
        return;
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "\r\n";
    out += reply.body;
    connection->socket->write(out);
}

// Tops up the socket to about 1 MiB and goes on as bytes leave, so memory use does not grow with
// the length. 300 KiB goes out as one write of 262144 bytes and one of 45056.
void FakeBackend::pump(QTcpSocket *socket, qint64 remaining, bool closeAtEnd)
{
    static constexpr qint64 kChunk = 256 * 1024;
    static constexpr qint64 kAhead = 1024 * 1024;
    static const QByteArray filler(kChunk, 'x');
    // Shared because connect() stores a copy of feed: the direct call below and the later signals
    // must count down the same number.
    auto left = std::make_shared<qint64>(remaining);
    QPointer<QTcpSocket> guarded = socket;
    auto feed = [this, guarded, left, closeAtEnd] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
            return;
        while (*left > 0 && guarded->bytesToWrite() < kAhead) {
            const qint64 n = std::min(*left, kChunk);
            guarded->write(filler.constData(), n);
            *left -= n;
            // Counts bytes handed to the socket, which the client may not have received yet.
            m_streamedBytes += n;
        }
        // Waits until the socket's buffer is empty. With nothing to stream, the headers are still
        // in it during the first call, so the close follows a later signal.
        if (*left == 0 && closeAtEnd && guarded->bytesToWrite() == 0)
            guarded->disconnectFromHost();
    };
    // Stays connected when the bytes run out. With a remainder of 0 and no close asked for, it
    // does nothing, so the socket can be pumped again.
    connect(socket, &QIODevice::bytesWritten, this, feed);
    feed();
}

// ---- WebSocket

void FakeBackend::upgrade(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    const QByteArray peeked = socket->peek(socket->bytesAvailable());
    const int end = peeked.indexOf(kHeaderEnd);
    const int lineEnd = peeked.indexOf("\r\n");
    const QByteArray target = peeked.left(lineEnd).split(' ').value(1);
    FakeRequest request;
    request.method = "GET";
    const int question = target.indexOf('?');
    request.rawPath = question < 0 ? target : target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    request.query = QUrlQuery(QString::fromLatin1(request.rawQuery));
    // The caller has found an Upgrade header, so end lies beyond lineEnd and the length cannot be
    // negative.
    request.headers = parseHeaderLines(QByteArrayView(peeked).sliced(lineEnd + 2, end - lineEnd - 2));

    // Only an error for the path or a reply scripted for exactly GET refuses the handshake.
    // Routes, `*` replies and the default handler have no effect on it.
    const auto key = qMakePair(QByteArray("GET"), request.path);
    const bool refused = m_errors.contains(request.path) || (m_onceReplies.contains(key) && !m_onceReplies[key].empty())
                         || m_replies.contains(key);
    if (refused) {
        // Answer the handshake as a plain HTTP request, then close.
        connection->buffer += socket->readAll();
        parseOne(connection);
        socket->disconnectFromHost();
        return;
    }
    // An accepted handshake is logged like any request, so waitForRequests() and requestsTo() see
    // it too.
    m_log.append(request);
    emit requestLogged(request);
    // Without this, our own handler would read the frames meant for the WebSocket server.
    QObject::disconnect(connection->readyRead);
    QObject::disconnect(connection->disconnected);
    // Destroys the Connection: from here on only socket may be used, and onReadyRead() has to
    // return right after this call.
    std::erase_if(m_connections, [connection](const auto &c) { return c.get() == connection; });
    // The WebSocket server reads the handshake still waiting in the socket.
    m_wsSockets << QPointer<QTcpSocket>(socket);
    m_wsServer->handleConnection(socket);
}

void FakeBackend::acceptWebSocket()
{
    while (QWebSocket *client = m_wsServer->nextPendingConnection()) {
        client->setParent(this);
        m_wsClients << client;
        connect(client, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            m_wsReceived << text;
            emit wsMessageReceived(text);
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            // The clients after this one move down by one index.
            m_wsClients.removeAll(client);
            client->deleteLater();
        });
        // Emitted last, so a slot finds the client already registered and its messages recorded.
        emit wsClientConnected(client);
    }
}

// QWebSocket does not give out its TCP socket, so the two are matched by the client's port. If a
// port was used again, the later socket wins.
QTcpSocket *FakeBackend::wsSocketOf(const QWebSocket *client) const
{
    if (!client)
        return nullptr;
    QTcpSocket *socket = nullptr;
    for (const auto &candidate : std::as_const(m_wsSockets)) {
        if (candidate && candidate->peerPort() == client->peerPort())
            socket = candidate;
    }
    return socket;
}

void FakeBackend::wsStreamFrame(qint64 payloadBytes, int client)
{
    QTcpSocket *socket = wsSocketOf(pickClient(client));
    if (!socket)
        return;
    QByteArray header;
    header += char(0x81);  // final text frame
    header += char(127);   // 64-bit length, unmasked (server to client)
    // Writes the length with the highest byte first: 65536 becomes 00 00 00 00 00 01 00 00. The
    // 64-bit form is used for short payloads too.
    for (int shift = 56; shift >= 0; shift -= 8)
        header += char((quint64(payloadBytes) >> shift) & 0xff);
    socket->write(header);
    // The frame bypasses QWebSocket, so anything sent to this client before the payload is
    // finished would land inside the frame. The connection stays open afterwards.
    pump(socket, payloadBytes, false);
}

int FakeBackend::wsClientCount() const
{
    return int(std::count_if(m_wsClients.begin(), m_wsClients.end(), [](const auto &c) { return !c.isNull(); }));
}

// Indexes count connected clients from the oldest, and a negative one means the newest. With two
// clients, -1 gives the second, 0 the first and 2 null.
QWebSocket *FakeBackend::pickClient(int index) const
{
    QList<QWebSocket *> open;
    for (const auto &c : m_wsClients) {
        if (c)
            open << c;
    }
    if (open.isEmpty())
        return nullptr;
    if (index < 0)
        return open.last();
    return index < open.size() ? open[index] : nullptr;
}

QWebSocket *FakeBackend::wsClient(int index) const
{
    return pickClient(index);
}

// Warns if there is no such client; the other client actions then quietly do nothing.
void FakeBackend::wsSend(const QString &text, int client)
{
    if (QWebSocket *socket = pickClient(client))
        socket->sendTextMessage(text);
    else
        qWarning("fake backend: no WebSocket client to send to");
}

void FakeBackend::wsSendJson(const QJsonValue &value, int client)
{
    wsSend(QString::fromUtf8(writeJson(value)), client);
}

void FakeBackend::wsClose(int client, int code, const QString &reason)
{
    if (QWebSocket *socket = pickClient(client))
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeBackend::wsFreeze(int client)
{
    // Removes every slot on the signal, including the one QWebSocket reads with. The connection
    // stays open, but messages from the client no longer arrive here.
    if (QTcpSocket *socket = wsSocketOf(pickClient(client)))
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
}

void FakeBackend::wsPingFlood(int client, int payloadBytes)
{
    wsPingFlood(pickClient(client), payloadBytes);
}

void FakeBackend::wsPingFlood(QWebSocket *client, int payloadBytes)
{
    QTcpSocket *socket = wsSocketOf(client);
    if (!socket)
        return;
    // Nothing reads the connection any more, and the socket takes no more
    // from the network than a byte: the client's answers stay in the network.
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    socket->setReadBufferSize(1);

    static constexpr qint64 kFloodChunk = 64 * 1024;
    static constexpr qint64 kFloodAhead = 1024 * 1024;
    // Control frames carry at most 125 bytes of payload, which also fits the one-byte length
    // below; 200 becomes 125.
    const int payload = std::clamp(payloadBytes, 0, 125);
    QByteArray ping;
    ping += char(0x89);     // final ping frame
    ping += char(payload);  // unmasked (server to client)
    ping += QByteArray(payload, 'p');
    // Holds whole frames only, so none is cut at the end of a chunk. A 125-byte payload makes
    // 127-byte frames, 516 of them per chunk, or 65532 bytes.
    const QByteArray chunk = ping.repeated(int(kFloodChunk / ping.size()));
    QPointer<QTcpSocket> guarded = socket;
    // Has no end of its own: each time bytes leave, it fills up again to about 1 MiB, until the
    // connection ends.
    auto feed = [this, guarded, chunk] {
        while (guarded && guarded->state() == QAbstractSocket::ConnectedState
               && guarded->bytesToWrite() < kFloodAhead) {
            guarded->write(chunk);
            m_streamedBytes += chunk.size();
        }
    };
    connect(socket, &QIODevice::bytesWritten, this, feed);
    feed();
}

void FakeBackend::wsDrop(int client)
{
    // Ends the TCP connection without the closing handshake that wsClose() starts.
    if (QWebSocket *socket = pickClient(client))
        socket->abort();
}

// Counts clients connected at the moment, so one that came and left does not count.
bool FakeBackend::waitForWsClients(int count, int timeoutMs)
{
    return spinUntil([&] { return wsClientCount() >= count; }, timeoutMs);
}

// Counts everything in m_wsReceived, which reset() does not clear.
bool FakeBackend::waitForWsMessages(int count, int timeoutMs)
{
    return spinUntil([&] { return m_wsReceived.size() >= count; }, timeoutMs);
}
