/*
 * Converts the settings to a JSON object and back under the same eight keys, with the nested
 * listening settings converting themselves in both directions.
 */
#include "data/parent_settings.h"

#include "base/json_reader.h"

QJsonObject ParentSettings::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("limit"), limit);
    o.insert(QStringLiteral("quiet"), quiet);
    o.insert(QStringLiteral("qs"), qs);
    o.insert(QStringLiteral("qe"), qe);
    o.insert(QStringLiteral("level"), level);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("sound"), sound);
    o.insert(QStringLiteral("listen"), listen.toJson());
    return o;
}

ParentSettings ParentSettings::fromJson(const QJsonObject &object)
{
    const JsonReader r(object, "settings");
    // The member initialisers double as the fallbacks below: an object without "limit" keeps 30,
    // so a changed default needs no edit here.
    ParentSettings s;
    s.limit = r.integer("limit", s.limit);
    s.quiet = r.boolean("quiet", s.quiet);
    s.qs = r.string("qs", s.qs);
    s.qe = r.string("qe", s.qe);
    s.level = r.string("level", s.level);
    s.text = r.boolean("text", s.text);
    s.sound = r.boolean("sound", s.sound);
    s.listen = ListenSettings::fromJson(r.value("listen"));
    return s;
}
