/*
 * Turns failed requests into one exception value that carries a status, a message to show, and an
 * optional code and detail object. Local failures use fixed texts, while error replies go through
 * fromReply(), which picks the texts out of the JSON with valueText() and bounds the message with
 * shownText(). The text for what() is built once, in the constructor.
 */
#include "data/api_error.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

const QString ApiError::kTimedOutMessage = QStringLiteral("网络超时");
const QString ApiError::kUnavailableMessage = QStringLiteral("网络不可用");
const QString ApiError::kFailedMessage = QStringLiteral("请求失败");

// m_what must stay the last member declared: its initialiser calls toString(), which reads the
// status, code and message set before it.
ApiError::ApiError(int status, QString message, std::optional<QString> code, std::optional<QJsonObject> detail)
    : m_status(status)
    , m_message(std::move(message))
    , m_code(std::move(code))
    , m_detail(std::move(detail))
    , m_what(toString().toUtf8())
{}

QString ApiError::toString() const
{
    // Code and message go into one arg() call, so a "%3" inside a server's code is not taken for
    // the message's place.
    return QStringLiteral("ApiError(%1, %2, %3)")
        .arg(m_status)
        .arg(m_code ? *m_code : QStringLiteral("null"), m_message);
}

// The pointer leads into m_what, so it must not outlive this object.
const char *ApiError::what() const noexcept
{
    return m_what.constData();
}

ApiError ApiError::timedOut()
{
    return ApiError(0, kTimedOutMessage);
}

ApiError ApiError::networkUnavailable()
{
    return ApiError(0, kUnavailableMessage);
}

QString ApiError::valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 2^53 a double holds whole numbers exactly, so 3.0 becomes "3"; 2.5 falls through
        // and becomes "2.5".
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.007199254740992e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString ApiError::shownText(const QString &text)
{
    if (text.size() <= kMaxMessageLength)
        return text;
    // Cut between characters, never inside a surrogate pair.
    qsizetype end = kMaxMessageLength - 1;
    // With the limit of 300, end starts at 299; a high surrogate at index 298 moves it to 298,
    // giving 299 units with the ellipsis.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

ApiError ApiError::badReply()
{
    return ApiError(502, kFailedMessage, QStringLiteral("bad_reply"));
}

ApiError ApiError::fromReply(int status, const std::optional<QJsonValue> &body)
{
    if (!body || !body->isObject())
        return ApiError(status, kFailedMessage);
    const QJsonValue detail = body->toObject().value(QLatin1String("detail"));
    if (detail.isObject()) {
        const QJsonObject d = detail.toObject();
        const QJsonValue message = d.value(QLatin1String("message"));
        const QJsonValue code = d.value(QLatin1String("code"));
        const bool hasMessage = !message.isNull() && !message.isUndefined();
        const bool hasCode = !code.isNull() && !code.isUndefined();
        // Without a message the code doubles as one. Only the message is shortened; the code keeps
        // its full length.
        return ApiError(status,
                        shownText(hasMessage ? valueText(message)
                                  : hasCode  ? valueText(code)
                                             : kFailedMessage),
                        hasCode ? std::optional<QString>(valueText(code)) : std::nullopt, d);
    }
    if (!detail.isNull() && !detail.isUndefined())
        return ApiError(status, shownText(valueText(detail)));
    return ApiError(status, kFailedMessage);
}

QDebug operator<<(QDebug debug, const ApiError &error)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << error.toString();
    return debug;
}
