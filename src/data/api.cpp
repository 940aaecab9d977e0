/*
 * Turns a method, a path and a JSON body or a file into one HTTP exchange, and its outcome into a
 * decoded value or an ApiError. The verb methods meet in send() and the file methods in upload();
 * both pass refuseUnsafe(), urlFor() and addHeaders() before the client gets the request.
 * finished() then wraps finish(), which waits for the reply and sorts out how it ended. The token,
 * parent session and device id are shared state read while a request is built, so a later change
 * does not touch requests already under way.
 */
#include "data/api.h"

#include "base/clock.h"
#include "data/reply_body.h"
#include "data/reply_finished.h"
#include "platform/system_identity.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <array>
#include <memory>
#include <stdexcept>

const QString Api::kAppVersion = QStringLiteral("1.0.0");

namespace {

// Failures of the connection itself, as opposed to an HTTP error status that
// the client also reports as an error.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return false;
    // 400 and 407 replies come back as these two; the status decides for them.
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return false;
    default:
        break;
    }
    // Qt numbers its errors by layer. ConnectionRefusedError (1) is a transport failure;
    // ContentNotFoundError (203) and InternalServerError (401) fall outside both ranges, so their
    // HTTP status decides.
    const int code = int(error);
    return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

bool isSafeHeaderValue(const QString &value)
{
    // A CR or LF would end the header line early and turn the rest of the value into another
    // header.
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(u'\0'));
}

// A file name inside a quoted header parameter: the characters that would end
// the quote or the header line are percent-encoded.
QByteArray quotedFileName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
    return bytes;
}

// The error for a request turned down before it is sent: kRefusedStatus stands where the HTTP
// status would be, and code names the check that failed.
ApiError refusal(const QString &code, const QString &message = ApiError::kFailedMessage)
{
    return ApiError(ApiError::kRefusedStatus, message, code);
}

}  // namespace

Api::Api(const QString &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
    , m_client(new QNetworkAccessManager(this))
{
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    // Judged once, on the trimmed text. The constructor does not throw over a bad base;
    // refuseUnsafe() reports it at each request.
    m_baseAccepted = isAcceptedBaseUrl(QUrl(m_baseUrl, QUrl::StrictMode));
    // The sign-in token must not follow a redirect to another host.
    m_client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

Api::~Api() = default;

void Api::close()
{
    // Set before the aborts: a task that resumes because its reply ended, and sends again at once,
    // must already meet the flag in refuseUnsafe().
    m_closed = true;
    abortRunningReplies(m_client);
}

QString Api::deviceName()
{
    return SystemIdentity::deviceModel();
}

QString Api::platform()
{
    return SystemIdentity::platformName();
}

bool Api::isAcceptedBaseUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    // Accepted by name, because QHostAddress reads literal addresses and would be null for it.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString Api::segment(const QString &id)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would survive it and be read as
    // steps in the path.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw refusal(QStringLiteral("invalid_id"));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QJsonValue> Api::decodeBody(const QByteArray &body)
{
    // An optional that holds Null, which callers can tell from the nullopt of an unreadable body.
    if (body.isEmpty())
        return QJsonValue();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // The document parser takes only objects and lists: a bare scalar is read
    // inside a list of one.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check rejects text that parses only thanks to the brackets: "true" becomes [true]
    // and yields true, but "1,2" becomes a list of two and blank text an empty list.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

void Api::refuseUnsafe(const QString &path) const
{
    // Tested first, so a closed client reports the network failure even when the path is bad too.
    if (m_closed)
        throw ApiError::networkUnavailable();
    if (!path.startsWith(QLatin1Char('/')))
        throw refusal(QStringLiteral("invalid_path"));
    if (!m_baseAccepted)
        throw refusal(QStringLiteral("insecure_base_url"), ApiError::kUnavailableMessage);
    // The three values are checked whether or not this request will carry them, so a bad parent
    // session also stops an unmarked request.
    for (const auto *value : {&m_token, &m_parentSession, &m_deviceId}) {
        if (*value && !isSafeHeaderValue(**value))
            throw refusal(QStringLiteral("invalid_header"));
    }
}

QUrl Api::urlFor(const QString &path, const std::optional<ApiQuery> &query) const
{
    QUrl url(m_baseUrl + path);
    if (query) {
        QByteArray encoded;
        for (const auto &[key, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Key and value are encoded separately, so "&" or "=" inside them stays data: "a&b" is
            // written as "a%26b".
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        // A null string removes the query together with its "?"; an empty list thus also drops a
        // query written in the path.
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::TolerantMode);
    }
    if (!url.isValid())
        throw refusal(QStringLiteral("invalid_path"));
    return url;
}

void Api::addHeaders(QNetworkRequest &request, Body body, bool parent) const
{
    // A multipart request gets no type here: the client writes that header itself, with the
    // boundary that separates the parts.
    if (body == Body::Json)
        request.setRawHeader("Content-Type", "application/json");
    if (m_deviceId)
        request.setRawHeader("X-Device-Id", m_deviceId->toUtf8());
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    // A marked request still goes out when no parent session is set, just without this header.
    if (parent && m_parentSession)
        request.setRawHeader("X-Parent-Session", m_parentSession->toUtf8());
}

QCoro::Task<QJsonValue> Api::get(QString path, bool parent, std::optional<ApiQuery> query)
{
    auto task = send("GET", std::move(path), std::nullopt, parent, std::move(query), kDefaultTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::post(QString path, std::optional<QJsonObject> body, bool parent,
                                  std::optional<int> timeoutMs)
{
    const QByteArray bytes = QJsonDocument(body.value_or(QJsonObject())).toJson(QJsonDocument::Compact);
    auto task = send("POST", std::move(path), bytes, parent, std::nullopt, timeoutMs.value_or(kDefaultTimeoutMs));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::put(QString path, QJsonObject body, bool parent, std::optional<int> timeoutMs)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    auto task = send("PUT", std::move(path), bytes, parent, std::nullopt, timeoutMs.value_or(kDefaultTimeoutMs));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::patch(QString path, QJsonObject body, bool parent)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    auto task = send("PATCH", std::move(path), bytes, parent, std::nullopt, kDefaultTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deleteResource(QString path)
{
    auto task = send("DELETE", std::move(path), std::nullopt, true, std::nullopt, kDefaultTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::send(QByteArray method, QString path, std::optional<QByteArray> body, bool parent,
                                  std::optional<ApiQuery> query, int timeoutMs)
{
    refuseUnsafe(path);
    QNetworkRequest request(urlFor(path, query));
    addHeaders(request, Body::Json, parent);
    QNetworkReply *reply = nullptr;
    if (method == "GET")
        reply = m_client->get(request);
    else if (method == "DELETE")
        reply = m_client->deleteResource(request);
    else
        reply = m_client->sendCustomRequest(request, method, body.value_or(QByteArray()));
    // The request goes along so that finished() can see which token it carried.
    auto task = finished(request, reply, timeoutMs);
    const std::pair<int, QJsonValue> result = co_await std::move(task);
    co_return result.second;
}

QCoro::Task<QJsonObject> Api::upload(QString path, QByteArray fileField, QString filePath, ApiQuery fields, bool parent,
                                     int timeoutMs)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QLatin1String("cannot read the recording: %1").arg(file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    // readAll() returns what it could read and does not signal a failure, so a partial recording
    // shows up only in error().
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QLatin1String("cannot read the recording: %1").arg(file.errorString()).toStdString());
    file.close();

    refuseUnsafe(path);
    QNetworkRequest request(urlFor(path, std::nullopt));
    addHeaders(request, Body::Multipart, parent);

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + quotedFileName(name) + "\"");
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QHttpPart filePart;
    filePart.setRawHeader("Content-Type", "audio/wav");
    // fileName() drops the directories, so the local path is not sent.
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"" + fileField + "\"; filename=\""
                                                     + quotedFileName(QFileInfo(filePath).fileName()) + "\"");
    filePart.setBody(data);
    multipart->append(filePart);

    QNetworkReply *reply = m_client->post(request, multipart);
    // The client reads the parts while sending and does not own them. As a child of the reply, the
    // multipart lives that long and is deleted with it.
    multipart->setParent(reply);
    auto task = finished(request, reply, timeoutMs);
    const std::pair<int, QJsonValue> result = co_await std::move(task);
    // A list, a scalar or an empty body ends here, with the real status: 200 with "[]" throws an
    // ApiError of status 200.
    if (!result.second.isObject())
        throw ApiError(result.first, ApiError::kFailedMessage);
    co_return result.second.toObject();
}

QCoro::Task<QJsonObject> Api::uploadRecording(QString draftId, int pageIndex, QString filePath)
{
    const QString path = QLatin1String("/drafts/%1/recordings").arg(segment(draftId));
    ApiQuery fields;
    fields.append({QLatin1String("pageIndex"), QString::number(pageIndex)});
    auto task = upload(path, "file", std::move(filePath), fields, false, kDefaultTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonObject> Api::uploadParentNarration(QString bookId, QString pageId, QString filePath)
{
    // Both ids go in with one arg() call: after a first id "a%2Fb", a second call would take its
    // "%2" for a placeholder.
    const QString path = QLatin1String("/books/%1/pages/%2/parent-narration").arg(segment(bookId), segment(pageId));
    auto task = upload(path, "audio", std::move(filePath), {}, true, kDefaultTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonObject> Api::introReply(QString filePath)
{
    auto task = upload(QLatin1String("/onboarding/intro-reply"), "file", std::move(filePath), {}, false,
                       kIntroReplyTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<std::pair<int, QJsonValue>> Api::finished(QNetworkRequest request, QNetworkReply *reply, int timeoutMs)
{
    // The object may be destroyed while the reply is awaited; finish() is static and needs no
    // member, but the signal does.
    QPointer<Api> self(this);
    try {
        auto task = finish(reply, timeoutMs);
        co_return co_await std::move(task);
    } catch (const ApiError &error) {
        // Taken from the request, not from m_token, which may have been replaced meanwhile.
        // "Bearer " has 7 characters, so "Bearer abc" announces "abc".
        const QByteArray authorization = request.rawHeader("Authorization");
        if (self && error.status() == 401 && authorization.startsWith("Bearer "))
            emit self->sessionRefused(QString::fromUtf8(authorization.mid(7)));
        throw;
    }
}

QCoro::Task<std::pair<int, QJsonValue>> Api::finish(QNetworkReply *replyPtr, int timeoutMs)
{
    QPointer<QNetworkReply> reply = replyPtr;
    // Read as it arrives, within the ceilings: a reply that would hold more is
    // aborted before it can take the memory.
    QPointer<ReplyBody> body = new ReplyBody(replyPtr, kMaxReplyBytes, kMaxErrorReplyBytes);
    // Shared by the timer callback and this coroutine. An abort by the timer and one by close()
    // leave the same error on the reply; this flag tells them apart.
    auto timedOut = std::make_shared<bool>(false);
    // The time-out covers the whole exchange; the client's own transfer
    // time-out would only catch a silent connection.
    ClockTimer timer = Clock::instance().singleShot(timeoutMs, replyPtr, [reply, timedOut] {
        if (reply && !reply->isFinished()) {
            *timedOut = true;
            // The flag must be set first: abort() can emit finished at once and resume the code
            // below, which reads it.
            reply->abort();
        }
    });
    ReplyFinished done{reply};
    co_await done;
    timer.cancel();
    // The reply can be deleted during the wait, for instance along with its client; that counts as
    // a network failure.
    if (!reply || !body)
        throw ApiError::networkUnavailable();
    // Deferred, because this may run inside the reply's own signal and the reply is still read
    // below.
    reply->deleteLater();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Comes before the transport check, which would report the abort of an oversized reply as a
    // lost connection.
    if (body->tooLarge()) {
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        // An error reply too long to read is an error without its detail.
        if (status >= 400)
            throw ApiError::fromReply(status, std::nullopt);
        throw ApiError(status, ApiError::kFailedMessage, QStringLiteral("reply_too_large"));
    }
    if (*timedOut)
        throw ApiError::timedOut();
    // Without a status no HTTP answer arrived; with one, the connection may still have broken in
    // the middle of the body.
    if (!statusAttribute.isValid() || isTransportFailure(reply->error()))
        throw ApiError::networkUnavailable();

    const int status = statusAttribute.toInt();
    // Decoded before the status is judged, since an error reply may carry its detail as JSON.
    const std::optional<QJsonValue> decoded = decodeBody(body->take());
    if (status >= 400)
        throw ApiError::fromReply(status, decoded);
    // A success whose body is not JSON is no answer a caller can use.
    if (!decoded)
        throw ApiError(status, ApiError::kFailedMessage);
    std::pair<int, QJsonValue> result(status, *decoded);
    co_return result;
}
