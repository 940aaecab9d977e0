#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// The one exception for backend and network failures, also raised by the
// application state for its own refusals so that screens handle both alike.
// status is the HTTP status of the reply, 0 for a time-out or a network
// failure (callers read status 0 as "offline"), or kRefusedStatus for a
// request this client refused to send.
class ApiError : public std::exception
{
public:
    ApiError(int status, QString message, std::optional<QString> code = std::nullopt,
             std::optional<QJsonObject> detail = std::nullopt);

    // A request refused here before anything was sent (an id that would change
    // the request's path, an unsafe header value, a base URL that is not
    // accepted). Neither offline nor a server answer: retrying cannot help.
    static constexpr int kRefusedStatus = -1;

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] bool isRefusal() const { return m_status == kRefusedStatus; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const std::optional<QString> &code() const { return m_code; }
    // The server's whole detail object, when its error reply carried one.
    [[nodiscard]] const std::optional<QJsonObject> &detail() const { return m_detail; }

    // "ApiError(<status>, <code or null>, <message>)"
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override;

    // The reply got no answer within its time-out: status 0, "网络超时".
    static ApiError timedOut();
    // No connection, a dropped connection or a protocol failure: status 0, "网络不可用".
    static ApiError networkUnavailable();
    // An error reply (status 400 or more) read from its body: the server's
    // {"detail": {"message", "code", ...}} gives message, code and detail; a
    // "detail" that is not an object gives the message only; anything else
    // (no detail, not JSON, empty) gives "请求失败".
    // body: the decoded reply (Null for an empty body), nullopt when it was not JSON.
    static ApiError fromReply(int status, const std::optional<QJsonValue> &body);
    // A success whose body does not say what the caller asked plainly (not
    // the expected shape, a key of the wrong type): status 502, code
    // "bad_reply", "请求失败". The caller changes nothing on it.
    static ApiError badReply();
    // The longest message taken from a server reply, in UTF-16 units; a longer
    // one is cut and ends with "…".
    static constexpr qsizetype kMaxMessageLength = 300;
    [[nodiscard]] static QString shownText(const QString &text);
    // A JSON value as message or code text: strings as they are, numbers
    // without a needless fraction, anything else in compact JSON.
    static QString valueText(const QJsonValue &value);

    static const QString kTimedOutMessage;     // "网络超时"
    static const QString kUnavailableMessage;  // "网络不可用"
    static const QString kFailedMessage;       // "请求失败"

private:
    int m_status = 0;
    QString m_message;
    std::optional<QString> m_code;
    std::optional<QJsonObject> m_detail;
    QByteArray m_what;
};

QDebug operator<<(QDebug debug, const ApiError &error);
