/*
 * Each typed read looks its key up through value() and then either returns the converted content
 * or leaves through fail(), which throws. The required reads test the type straight away, so a
 * missing key or a null fails there just like a wrong type. The optional and defaulted reads ask
 * has() first and apply a type check only to what is present. Integers, alone or in a list, pass
 * through toInt(), and the static helpers use no reader state.
 */
#include "base/json_reader.h"

#include <cmath>
#include <limits>

JsonReadError::JsonReadError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

// The record name is kept as a pointer, so its text must outlive the reader, as a string literal
// does.
JsonReader::JsonReader(const QJsonObject &object, const char *record)
    : m_object(object)
    , m_record(record)
{}

bool JsonReader::has(const char *key) const
{
    const QJsonValue v = value(key);
    // Undefined means the key is missing, Null that it was written as null. An empty text, 0 and
    // false still count as present.
    return !v.isUndefined() && !v.isNull();
}

QJsonValue JsonReader::value(const char *key) const
{
    return m_object.value(QLatin1String(key));
}

void JsonReader::fail(const char *key, const char *expected) const
{
    // One arg() call fills all three places, so a percent marker inside a key is not replaced
    // again. Record "book" and key "pages" give: book: "pages" must be a list.
    throw JsonReadError(QStringLiteral("%1: \"%2\" must be %3")
                            .arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected)));
}

QString JsonReader::requiredString(const char *key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        fail(key, "a text");
    return v.toString();
}

int JsonReader::requiredInt(const char *key) const
{
    const std::optional<int> n = toInt(value(key));
    if (!n)
        fail(key, "an integer");
    return *n;
}

QJsonArray JsonReader::requiredArray(const char *key) const
{
    const QJsonValue v = value(key);
    if (!v.isArray())
        fail(key, "a list");
    return v.toArray();
}

QDateTime JsonReader::requiredDateTime(const char *key) const
{
    const QJsonValue v = value(key);
    // Anything but a text becomes an invalid date-time here, so the single test below covers a
    // missing key, a wrong type and unparsable text.
    const QDateTime parsed = v.isString() ? parseDateTime(v.toString()) : QDateTime();
    if (!parsed.isValid())
        fail(key, "an ISO-8601 date-time");
    return parsed;
}

std::optional<QString> JsonReader::optionalString(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return requiredString(key);
}

QString JsonReader::string(const char *key, const QString &fallback) const
{
    // The fallback stands in for an absent key only; a number stored under the key still throws
    // from requiredString().
    return optionalString(key).value_or(fallback);
}

std::optional<int> JsonReader::optionalInt(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return requiredInt(key);
}

int JsonReader::integer(const char *key, int fallback) const
{
    return optionalInt(key).value_or(fallback);
}

double JsonReader::number(const char *key, double fallback) const
{
    if (!has(key))
        return fallback;
    const QJsonValue v = value(key);
    if (!v.isDouble())
        fail(key, "a number");
    return v.toDouble();
}

bool JsonReader::boolean(const char *key, bool fallback) const
{
    if (!has(key))
        return fallback;
    const QJsonValue v = value(key);
    if (!v.isBool())
        fail(key, "true or false");
    return v.toBool();
}

bool JsonReader::exactlyTrue(const char *key) const
{
    const QJsonValue v = value(key);
    return v.isBool() && v.toBool();
}

std::optional<QJsonObject> JsonReader::optionalObject(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = value(key);
    if (!v.isObject())
        fail(key, "an object");
    return v.toObject();
}

QStringList JsonReader::stringList(const char *key) const
{
    if (!has(key))
        return {};
    const QJsonValue v = value(key);
    if (!v.isArray())
        fail(key, "a list of texts");
    QStringList out;
    for (const QJsonValue &entry : v.toArray()) {
        // One wrong entry, a null included, fails the whole list instead of being skipped.
        if (!entry.isString())
            fail(key, "a list of texts");
        out.append(entry.toString());
    }
    return out;
}

QList<int> JsonReader::intList(const char *key) const
{
    if (!has(key))
        return {};
    const QJsonValue v = value(key);
    if (!v.isArray())
        fail(key, "a list of integers");
    QList<int> out;
    for (const QJsonValue &entry : v.toArray()) {
        const std::optional<int> n = toInt(entry);
        if (!n)
            fail(key, "a list of integers");
        out.append(*n);
    }
    return out;
}

std::optional<int> JsonReader::toInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // JSON numbers arrive as doubles: 3.0 gives 3, 3.5 differs from its floor, and 2147483648 lies
    // above the largest int. Both int limits are exact as doubles, so the limits themselves are
    // accepted.
    const double d = value.toDouble();
    // Range checked before the cast: converting an out-of-range double is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(d);
}

QDateTime JsonReader::parseDateTime(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString JsonReader::writeDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(Qt::ISODateWithMs);
}

QJsonValue JsonReader::orNull(const std::optional<QString> &text)
{
    // An explicit null reads back as absent, because has() treats it like a missing key.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue JsonReader::orNull(const std::optional<int> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}
