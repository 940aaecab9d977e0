/*
 * Gives the display name and the note of an art style, each through a switch without a default, so
 * a compiler can warn when a new style has no text.
 */
#include "data/model_enums.h"

QString artStyleLabel(ArtStyle style)
{
    switch (style) {
    case ArtStyle::watercolor:
        return QStringLiteral("暖夜水彩");
    case ArtStyle::crayon:
        return QStringLiteral("蜡笔拼贴");
    case ArtStyle::papercut:
        return QStringLiteral("剪纸童话");
    case ArtStyle::pastel:
        return QStringLiteral("柔和彩铅");
    }
    // Reached only by a value that is none of the enumerators; gives a null string.
    return {};
}

QString artStyleNote(ArtStyle style)
{
    switch (style) {
    case ArtStyle::watercolor:
        return QStringLiteral("柔润手绘");
    case ArtStyle::crayon:
        return QStringLiteral("童趣明亮");
    case ArtStyle::papercut:
        return QStringLiteral("立体纸雕");
    case ArtStyle::pastel:
        return QStringLiteral("梦幻治愈");
    }
    return {};
}
