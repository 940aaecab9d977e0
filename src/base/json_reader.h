#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Thrown when a stored or server record cannot be read: a required key is
// missing or has another type, an optional key has another type, or a
// strictly read name is unknown. what() names the record and the key.
class JsonReadError : public std::runtime_error
{
public:
    explicit JsonReadError(const QString &message);

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// Typed access to one JSON object under the rules every record reader shares:
// a missing key or a null takes the default, a value of another type fails
// the read with JsonReadError. Flags read with exactlyTrue() are set only by
// the JSON literal true and never fail.
class JsonReader
{
public:
    // record names the object in error messages ("book", "page" ...).
    JsonReader(const QJsonObject &object, const char *record);

    // Present and not null.
    [[nodiscard]] bool has(const char *key) const;
    [[nodiscard]] QJsonValue value(const char *key) const;

    [[nodiscard]] QString requiredString(const char *key) const;
    [[nodiscard]] int requiredInt(const char *key) const;
    [[nodiscard]] QJsonArray requiredArray(const char *key) const;
    // An ISO-8601 text that parses as a date-time.
    [[nodiscard]] QDateTime requiredDateTime(const char *key) const;

    [[nodiscard]] std::optional<QString> optionalString(const char *key) const;
    [[nodiscard]] QString string(const char *key, const QString &fallback = {}) const;
    [[nodiscard]] std::optional<int> optionalInt(const char *key) const;
    [[nodiscard]] int integer(const char *key, int fallback) const;
    // Any JSON number (fractions allowed), or the fallback.
    [[nodiscard]] double number(const char *key, double fallback) const;
    [[nodiscard]] bool boolean(const char *key, bool fallback) const;
    [[nodiscard]] bool exactlyTrue(const char *key) const;
    [[nodiscard]] std::optional<QJsonObject> optionalObject(const char *key) const;
    // A list whose entries all have the type; empty when missing or null.
    [[nodiscard]] QStringList stringList(const char *key) const;
    [[nodiscard]] QList<int> intList(const char *key) const;

    [[noreturn]] void fail(const char *key, const char *expected) const;

    // A JSON number without a fractional part that fits an int.
    [[nodiscard]] static std::optional<int> toInt(const QJsonValue &value);
    // Any ISO-8601 date-time (also a bare date); an invalid QDateTime otherwise.
    [[nodiscard]] static QDateTime parseDateTime(const QString &text);
    // ISO-8601 with milliseconds: "Z" for UTC, no offset for local time.
    [[nodiscard]] static QString writeDateTime(const QDateTime &dateTime);
    // Null for an absent optional, else the text.
    [[nodiscard]] static QJsonValue orNull(const std::optional<QString> &text);
    [[nodiscard]] static QJsonValue orNull(const std::optional<int> &number);

private:
    QJsonObject m_object;
    const char *m_record;
};

// Reads every entry of a list with read(QJsonValue) and keeps the good ones:
// one broken record must not take the others with it. Each failure adds a
// line to errors (when given) naming the entry's position and the reason.
template<typename Read>
auto readEach(const QJsonArray &list, Read read, QStringList *errors = nullptr) -> QList<decltype(read(QJsonValue()))>
{
    QList<decltype(read(QJsonValue()))> out;
    out.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        try {
            out.append(read(list.at(i)));
        } catch (const JsonReadError &error) {
            if (errors)
                errors->append(QStringLiteral("entry %1: %2").arg(i).arg(error.message()));
        }
    }
    return out;
}
