/*
 * Turns a child profile into its stored JSON object and back; reading fails on a missing field,
 * except for years, which may be empty.
 */
#include "data/child.h"

#include "base/json_reader.h"

QJsonObject Child::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("nickname"), nickname);
    o.insert(QStringLiteral("age"), enumName(age));
    o.insert(QStringLiteral("avatar"), avatar);
    o.insert(QStringLiteral("years"), JsonReader::orNull(years));
    return o;
}

Child Child::fromJson(const QJsonObject &object)
{
    const JsonReader r(object, "child");
    Child child;
    child.id = r.requiredString("id");
    child.nickname = r.requiredString("nickname");
    const std::optional<AgeBucket> age = enumFromName<AgeBucket>(r.requiredString("age"));
    if (!age)
        r.fail("age", "\"younger\" or \"older\"");
    // Relies on fail throwing for an unknown name, since age would be empty here.
    child.age = *age;
    child.avatar = r.requiredString("avatar");
    child.years = r.optionalInt("years");
    return child;
}
