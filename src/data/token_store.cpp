/*
 * Moves one token in and out of a secure store with coroutines, and separately reads facts from
 * the token's own text. Store exceptions end quietly in read() and clear() but pass through
 * write(). expiryOf() builds on claims(), and both answer nullopt for a token they cannot parse.
 */
#include "data/token_store.h"

#include "platform/platform.h"
#include "platform/secure_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

#include <cmath>

const QString TokenStore::kKey = QStringLiteral("vellowen.token");

// The store is borrowed and never deleted here, so it must outlive this object and its pending
// calls.
TokenStore::TokenStore(SecureStore *store)
    : m_store(store)
{}

SecureStore &TokenStore::store() const
{
    return m_store ? *m_store : Platform::secureStore();
}

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    try {
        co_return co_await store().read(kKey);
    } catch (const std::exception &) {
        // An unreadable keychain means signed out, not a failed start.
        co_return std::nullopt;
    }
}

// Taking the token by value keeps it in the coroutine's frame, whatever becomes of the caller's
// string during a suspension.
QCoro::Task<> TokenStore::write(QString token)
{
    co_await store().write(kKey, std::move(token));
}

QCoro::Task<> TokenStore::clear()
{
    try {
        co_await store().remove(kKey);
    } catch (const std::exception &) {
    }
}

std::optional<QJsonObject> TokenStore::claims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray payload = parts.at(1).toLatin1();
    if (parts.at(1).size() != payload.size())
        return std::nullopt;
    // Pads to a multiple of four: a part of 6 characters gets two "=".
    while (payload.size() % 4 != 0)
        payload.append('=');
    // Without the abort flag Qt would skip illegal characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding
                                                                     | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString runs the conversion, so hasError() means something only afterwards.
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> TokenStore::expiryOf(const QString &token, const QString &scope)
{
    const auto object = claims(token);
    if (!object)
        return std::nullopt;
    // A missing scope is an undefined value, which equals no string.
    if (object->value(QLatin1String("scope")) != QJsonValue(scope))
        return std::nullopt;
    const QJsonValue exp = object->value(QLatin1String("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    const double seconds = exp.toDouble();
    // Refuses fractions: 1700000000.5 differs from its floor.
    if (seconds != std::floor(seconds))
        return std::nullopt;
    // The range of dates the date-time type represents (±8.64e15 ms).
    constexpr double kMaxSeconds = 8.64e12;
    if (std::fabs(seconds) > kMaxSeconds)
        return std::nullopt;
    return static_cast<qint64>(seconds);
}
