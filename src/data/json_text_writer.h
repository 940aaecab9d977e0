#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

// Compact JSON text (as QString: the preferences store takes text, so no
// UTF-8 round trip is made here) written in the order the caller gives, where a
// QJsonObject would sort the keys. Nested QJsonObject values keep their
// (sorted) order. Numbers and escapes are those QJsonDocument writes, so the
// text reads back to the same values.
class JsonTextWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const char *name);
    void key(const QString &name);

    void value(bool flag);
    void value(const QString &text);
    void value(const std::optional<QString> &text);  // null when none
    void value(const QJsonValue &json);
    void value(const QJsonObject &object);
    void value(const QJsonArray &array);
    // A value already written as JSON text (by write() or another writer).
    void rawValue(QStringView json);

    // Room for a text of about this many characters (a save knows the last size).
    void reserve(qsizetype characters) { m_out.reserve(characters); }
    // The text written so far; the writer is empty afterwards.
    [[nodiscard]] QString take();

    // One value on its own.
    [[nodiscard]] static QString write(const QJsonValue &json);

private:
    void separate();
    void writeString(QStringView text);
    void writeValue(const QJsonValue &json);

    QString m_out;
    // Per open container: whether it has no entry yet.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};
