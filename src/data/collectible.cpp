/*
 * Holds the fixed table of stickers and finds rows by id. The list is built once, on the first
 * call of all, and byId scans it and returns a reference into it, so that reference stays good
 * while the program runs.
 */
#include "data/collectible.h"

namespace {

Collectible row(const char *id, const char *icon, const char *name, const char *howEarned)
{
    // Names and glyphs need UTF-8 decoding; the ids are plain ASCII.
    return Collectible{QString::fromLatin1(id), QString::fromUtf8(icon), QString::fromUtf8(name),
                       QString::fromUtf8(howEarned)};
}

}  // namespace

const QList<Collectible> &Collectible::all()
{
    static const QList<Collectible> rows{
        row("moon", "☾", "月亮贴纸", "完成第一本书"),
        row("star", "✦", "灵感星星", "第一次用点子卡"),
        row("leaf", "leaf", "故事树叶", "完成 3 本绘本"),
        row("mini", "book", "口袋小书", "完成两页小绘本"),
        row("adventure", "boat", "探险船长", "讲完轻探险故事"),
        row("mystery", "paw", "线索侦探", "讲完找线索故事"),
        row("funny", "umbrella", "笑声雨伞", "讲完好笑的故事"),
        row("transform", "wand", "魔法叶片", "讲完奇妙变身故事"),
        row("kindness", "heart", "暖心小窝", "讲完帮朋友故事"),
        row("sequel", "plus", "续集作者", "给喜欢的书再讲一集"),
        row("ending", "sparkles", "结局魔法师", "给故事换个新结尾"),
        row("storyteller", "crown", "故事大王", "完成 5 本绘本"),
    };
    return rows;
}

const Collectible &Collectible::byId(const QString &id)
{
    const QList<Collectible> &rows = all();
    for (const Collectible &c : rows) {
        if (c.id == id)
            return c;
    }
    // The fallback goes by position, so the moon row must stay first.
    return rows.first();
}
