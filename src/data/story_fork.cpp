/*
 * Writes and reads the origin of a continued story. Reading also takes a form that carries a list
 * of pages instead of a recap, while writing produces the recap form.
 */
#include "data/story_fork.h"

#include "base/json_reader.h"

QJsonObject StoryFork::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("sourceId"), sourceId);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("mode"), enumName(mode));
    o.insert(QStringLiteral("prefixPages"), prefixPages);
    o.insert(QStringLiteral("recap"), recap);
    return o;
}

std::optional<StoryFork> StoryFork::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const JsonReader r(value.toObject(), "fork");
    StoryFork fork;
    fork.sourceId = r.requiredString("sourceId");
    fork.title = r.requiredString("title");
    // The mode is stored by its enum name, so renaming an enumerator would make stored forks
    // unreadable.
    const std::optional<ForkMode> mode = enumFromName<ForkMode>(r.requiredString("mode"));
    // The dereference below relies on fail() throwing.
    if (!mode)
        r.fail("mode", "\"sequel\" or \"ending\"");
    fork.mode = *mode;
    fork.prefixPages = r.requiredInt("prefixPages");
    if (const std::optional<QString> recap = r.optionalString("recap")) {
        fork.recap = *recap;
    } else if (const QJsonValue pages = r.value("pages");
               pages.isArray() && !pages.toArray().isEmpty() && pages.toArray().last().isString()) {
        // Reached when no recap was read: pages ["a", "b"] give "b". If the last entry is not
        // text, earlier ones are not tried and the recap stays empty.
        fork.recap = pages.toArray().last().toString();
    }
    return fork;
}
