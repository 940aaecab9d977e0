/*
 * Looks up the fixed properties of a story world in one constant table, with the theme's index
 * choosing the row. Text is converted to QString and colours are made opaque on each call. The
 * paper and sticker colours have no column of their own but are blended from the accent.
 */
#include "story_theme.h"

#include "theme/tokens.h"

#include <QDebug>

#include <array>

namespace {

struct ThemeData
{
    const char *name;
    const char *title;  // UTF-8
    const char *artKey;
    QRgb base;
    QRgb accent;
    QRgb ledge;
    // Needs char32_t, since 0xF0372 does not fit in 16 bits.
    char32_t icon;
    const char *partner;
    const char *tagline;
    const char *partnerAsset;  // null: none
};

// Rows must stay in the order of StoryTheme::Value, or a theme would show another world's data.
// The first column is also the stored identifier, so renaming one makes fromName() miss values
// saved earlier.
constexpr std::array<ThemeData, 4> kThemes{{
    {"bedtime", "睡前故事屋", "nook", 0x242039, 0xFFD88A, 0x342543, 0xE42F, "灯灯", "睡前故事向导", nullptr},
    {"fireflies", "萤火森林", "theme-fireflies", 0x10251F, 0xDDF58B, 0x20382D, 0xF6F2, "露露", "森林线索侦探",
     "assets/images/mascot-lulu.webp"},
    {"clouds", "云端故事站", "theme-clouds", 0x252146, 0xE5CBFF, 0x353256, 0xF650, "朵朵", "云端想象伙伴",
     "assets/images/mascot-duoduo.webp"},
    {"hangar", "星际机库", "theme-hangar", 0x14273A, 0xFFCD83, 0x203950, 0xF0372, "咔咔", "飞船维修小队长",
     "assets/images/mascot-kaka.webp"},
}};

const ThemeData &dataOf(StoryTheme theme)
{
    // at() throws for an index outside the four rows, which a cast to Value could produce.
    return kThemes.at(size_t(theme.index()));
}

QColor opaque(QRgb rgb)
{
    return QColor::fromRgb(rgb | 0xFF000000u);
}

}  // namespace

QList<StoryTheme> StoryTheme::values()
{
    return {bedtime, fireflies, clouds, hangar};
}

std::optional<StoryTheme> StoryTheme::fromName(const QString &name)
{
    // The match is exact and case-sensitive: "clouds" is found, "Clouds" gives none.
    for (const StoryTheme &t : values()) {
        if (t.name() == name)
            return t;
    }
    return std::nullopt;
}

QString StoryTheme::name() const
{
    return QString::fromLatin1(dataOf(*this).name);
}

QString StoryTheme::toString() const
{
    return QStringLiteral("StoryTheme.") + name();
}

QString StoryTheme::title() const
{
    return QString::fromUtf8(dataOf(*this).title);
}

QString StoryTheme::artKey() const
{
    return QString::fromLatin1(dataOf(*this).artKey);
}

QColor StoryTheme::base() const
{
    return opaque(dataOf(*this).base);
}

QColor StoryTheme::accent() const
{
    return opaque(dataOf(*this).accent);
}

QColor StoryTheme::ledge() const
{
    return opaque(dataOf(*this).ledge);
}

char32_t StoryTheme::icon() const
{
    return dataOf(*this).icon;
}

QString StoryTheme::partner() const
{
    return QString::fromUtf8(dataOf(*this).partner);
}

QString StoryTheme::tagline() const
{
    return QString::fromUtf8(dataOf(*this).tagline);
}

std::optional<QString> StoryTheme::partnerAsset() const
{
    const char *asset = dataOf(*this).partnerAsset;
    // Tested before the conversion, so a world without a picture yields no value instead of an
    // empty string.
    if (!asset)
        return std::nullopt;
    return QString::fromLatin1(asset);
}

QColor StoryTheme::paper() const
{
    // Alpha 38 of 255 lets about 15 percent of the accent through.
    return T::over(accent(), 38, T::kPaperBase);
}

QColor StoryTheme::stickerTop() const
{
    return T::over(QColor(Qt::white), 125, accent());
}

QDebug operator<<(QDebug debug, StoryTheme theme)
{
    QDebugStateSaver saver(debug);
    // Without noquote() the QString would be printed inside quotation marks.
    debug.noquote() << theme.toString();
    return debug;
}
