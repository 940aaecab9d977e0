#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

// Compact JSON text written in the order the caller gives, where a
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

    // The text written so far; the writer is empty afterwards.
    [[nodiscard]] QByteArray take();

    // One value on its own.
    [[nodiscard]] static QByteArray write(const QJsonValue &json);

private:
    void separate();
    void writeString(QStringView text);
    void writeValue(const QJsonValue &json);

    QByteArray m_out;
    // Per open container: whether it has no entry yet.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};
