/*
 * Turns a usage record into a JSON object and back under the same keys, so a field added to one
 * direction needs the other.
 */
#include "data/usage.h"

#include "base/json_reader.h"

#include <QJsonArray>

QJsonObject Usage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("date"), date);
    o.insert(QStringLiteral("sec"), sec);
    o.insert(QStringLiteral("dsec"), dsec);
    o.insert(QStringLiteral("alerted"), alerted);
    o.insert(QStringLiteral("chars"), chars);
    o.insert(QStringLiteral("words"), QJsonArray::fromStringList(words));
    return o;
}

Usage Usage::fromJson(const QJsonObject &object)
{
    const JsonReader r(object, "usage");
    Usage usage;
    usage.date = r.requiredString("date");
    usage.sec = r.integer("sec", 0);
    // Must follow the line that reads sec: with sec 300 and no dsec, both become 300.
    usage.dsec = r.integer("dsec", usage.sec);
    usage.alerted = r.boolean("alerted", false);
    usage.chars = r.integer("chars", 0);
    usage.words = r.stringList("words");
    return usage;
}
