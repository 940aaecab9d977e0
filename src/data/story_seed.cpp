/*
 * Supplies the fixed texts and idea cards of the five guided story openings, and converts cards to
 * and from JSON. A seed holds just its enum value: the card texts come from a table indexed by
 * that value, while the opening ideas and follow-up questions are chosen by switches over it. A
 * new seed therefore needs a table row, an entry in values() and a case in each switch. followUp()
 * builds on heroOf() to name the character found in the last page's text.
 */
#include "data/story_seed.h"

#include <QJsonObject>

namespace {

struct SeedText
{
    // Doubles as the stored id and as part of the picture key, so changing it orphans saved
    // drafts; the other fields are display text in UTF-8.
    const char *name;
    const char *label;
    const char *title;
    const char *intro;
    const char *question;
};

// Indexed by StorySeed::Value.
constexpr std::array<SeedText, 5> kSeeds{{
    {"adventure", "轻探险", "漂来的小船", "一艘小船漂到岸边。", "谁发现了小船？"},
    {"mystery", "找线索", "奇怪的脚印", "门口有一串奇怪的脚印。", "脚印是什么样的？"},
    {"funny", "好笑的故事", "打喷嚏的雨伞", "雨伞一打开就打喷嚏。", "谁听见了雨伞打喷嚏？"},
    {"transform", "奇妙变身", "会变身的叶子", "一片闪闪发亮的叶子开始变样。", "叶子变成了什么？"},
    {"kindness", "帮朋友", "小鸟的新家", "一只小鸟找不到舒服的家。", "谁先发现了这只小鸟？"},
}};

const SeedText &storySeedTextOf(StorySeed::Value value)
{
    // Depends on the rows standing in enum order: Value::funny is 2 and picks the third row.
    // Reordering either side alone would give seeds each other's texts.
    return kSeeds[static_cast<std::size_t>(value)];
}

StoryIdea idea(const char *emoji, const char *title)
{
    return StoryIdea{QString::fromUtf8(emoji), QString::fromUtf8(title)};
}

// The emoji below are written with explicit escapes where a variation
// selector (U+FE0F) belongs, so an editor cannot silently drop it.
const char *const kIsland = "\U0001F3DD\uFE0F";    // 🏝️
const char *const kReturnArrow = "\u21A9\uFE0F";   // ↩️
const char *const kChipmunk = "\U0001F43F\uFE0F";  // 🐿️
const char *const kSailboat = "\u26F5";            // ⛵ (no selector)

}  // namespace

QDebug operator<<(QDebug debug, const StoryIdea &idea)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "StoryIdea(" << idea.emoji << ", " << idea.title << ')';
    return debug;
}

QList<StoryIdea> storyIdeasFromApi(const QJsonValue &value)
{
    QList<StoryIdea> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        const QJsonValue emoji = object.value(QLatin1String("emoji"));
        const QJsonValue title = object.value(QLatin1String("title"));
        // Both parts must be text, or the card is dropped whole; the remaining cards keep their
        // order.
        if (emoji.isString() && title.isString())
            out.append(StoryIdea{emoji.toString(), title.toString()});
    }
    return out;
}

QJsonArray storyIdeasToJson(const QList<StoryIdea> &ideas)
{
    QJsonArray out;
    for (const StoryIdea &idea : ideas)
        out.append(QJsonObject{{QStringLiteral("emoji"), idea.emoji}, {QStringLiteral("title"), idea.title}});
    return out;
}

std::array<StorySeed, 5> StorySeed::values()
{
    // fromId() searches this list, so a seed left out here could not be found by its id.
    return {StorySeed(Value::adventure), StorySeed(Value::mystery), StorySeed(Value::funny),
            StorySeed(Value::transform), StorySeed(Value::kindness)};
}

std::optional<StorySeed> StorySeed::fromId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const StorySeed seed : values()) {
        // The comparison is case-sensitive: "mystery" finds its seed, "Mystery" finds none.
        if (*id == QLatin1String(storySeedTextOf(seed.value()).name))
            return seed;
    }
    return std::nullopt;
}

QString StorySeed::name() const
{
    return QString::fromLatin1(storySeedTextOf(m_value).name);
}

QString StorySeed::label() const
{
    return QString::fromUtf8(storySeedTextOf(m_value).label);
}

QString StorySeed::title() const
{
    return QString::fromUtf8(storySeedTextOf(m_value).title);
}

QString StorySeed::intro() const
{
    return QString::fromUtf8(storySeedTextOf(m_value).intro);
}

QString StorySeed::question() const
{
    return QString::fromUtf8(storySeedTextOf(m_value).question);
}

QString StorySeed::imageKey() const
{
    // The result, such as "seed-mystery", has the form PictureName::isAssetKey accepts, so the
    // name must keep to ASCII letters, digits, "-" and "_".
    return QStringLiteral("seed-") + name();
}

QString StorySeed::accessibleLabel() const
{
    return label() + QStringLiteral("，") + title();
}

QList<StoryIdea> StorySeed::openingIdeas() const
{
    switch (m_value) {
    case Value::adventure:
    case Value::funny:
        return {idea("🐰", "小兔"), idea("🐻", "小熊")};
    case Value::mystery:
        return {idea("🐾", "圆圆的"), idea("📏", "长长的")};
    case Value::transform:
        return {idea(kSailboat, "变成小船"), idea("🪁", "变成风筝")};
    case Value::kindness:
        return {idea("🐰", "小兔"), idea(kChipmunk, "小松鼠")};
    }
    // Reached only if the value is none of the five enumerators, as every case above returns.
    return {};
}

QString StorySeed::heroOf(const QString &text)
{
    static const char *const heroes[] = {"小兔", "小熊", "小猫", "小狗", "小鸟", "小狐狸", "小松鼠"};
    QString best;
    qsizetype bestAt = -1;
    for (const char *hero : heroes) {
        const QString word = QString::fromUtf8(hero);
        const qsizetype at = text.indexOf(word);
        // The earliest position in the text decides, not the order of the list: "小鸟和小兔" gives 小鸟
        // at 0, although 小兔 at 3 is tried first. No word is the start of another, so two cannot
        // tie at one position.
        if (at >= 0 && (bestAt < 0 || at < bestAt)) {
            bestAt = at;
            best = word;
        }
    }
    return bestAt >= 0 ? best : QStringLiteral("主角");
}

// Tries three stages in order: the closing question, the one after page 1, then a general one for
// any other page. Each switch returns for every seed, so a later stage is reached only when the
// condition of the earlier one is false.
StorySeedFollowUp StorySeed::followUp(const QString &lastPageText, int pageIndex, bool wrapNext) const
{
    // Keeps each case to one line: a question followed by two emoji and title pairs, shown in that
    // order.
    auto make = [](QString question, const char *e1, const char *t1, const char *e2, const char *t2) {
        return StorySeedFollowUp{std::move(question), {idea(e1, t1), idea(e2, t2)}};
    };
    auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // Comes first so that a story wrapping up right after page 1 gets its closing question, not
    // the page 1 one.
    if (wrapNext) {
        switch (m_value) {
        case Value::adventure:
            return make(text("最后，主角带回了什么？"), "🐚", "带回贝壳", "🍂", "带回叶子");
        case Value::mystery:
            return make(text("最后，主角发现了什么？"), "🐾", "发现新脚印", "🪶", "发现一根羽毛");
        case Value::funny:
            return make(text("最后，谁又让大家笑了？"), "🤭", "学它的声音", "👋", "学它的动作");
        case Value::transform:
            return make(text("最后，它把这份惊喜送给谁？"), "🤝", "送给朋友", "🏡", "带回家");
        case Value::kindness:
            return make(text("小鸟住进去之后有什么感受？"), "🎵", "开心地唱歌", "💤", "安心睡一觉");
        }
    }
    if (pageIndex == 1) {
        // Used by adventure, funny and kindness; mystery and transform ask about something else.
        // For adventure, a last page of "小熊来了" gives "小熊想去哪儿？".
        const QString hero = heroOf(lastPageText);
        switch (m_value) {
        case Value::adventure:
            return make(hero + text("想去哪儿？"), kIsland, "去小岛", "🌿", "沿河看看");
        case Value::mystery:
            return make(text("这些脚印通向哪里？"), "🌿", "通向草地", "🚪", "通向门口");
        case Value::funny:
            return make(hero + text("听见后做了什么？"), "🤭", "学它的声音", "🙉", "捂住耳朵");
        case Value::transform:
            return make(text("你刚才说的东西，有什么新本领？"), "🪽", "飞起来", "💡", "亮起来");
        case Value::kindness:
            return make(hero + text("觉得小鸟需要什么？"), "🪹", "暖暖的窝", "🌿", "安静的地方");
        }
    }
    // The page number no longer matters here: pages 2 and 5 of the same seed get the same question
    // and cards.
    switch (m_value) {
    case Value::adventure:
        return make(text("路上有什么新发现？"), "🐚", "发现贝壳", "🌉", "看见一座桥");
    case Value::mystery:
        return make(text("接下来，主角怎么找线索？"), "👀", "仔细看看", "💬", "问问旁边的人");
    case Value::funny:
        return make(text("接着又发生了什么怪事？"), "🎵", "响起奇怪的歌", kReturnArrow, "动作反过来");
    case Value::transform:
        return make(text("主角会用这份新本领做什么？"), "🧭", "去探险", "🤝", "帮朋友");
    case Value::kindness:
        return make(text("接下来，主角想怎么帮小鸟？"), "🪵", "找些树枝", "🤝", "请朋友帮忙");
    }
    // An empty question without cards, for a value outside the enumerators.
    return {};
}

QDebug operator<<(QDebug debug, const StorySeed &seed)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "StorySeed(" << seed.name() << ')';
    return debug;
}
