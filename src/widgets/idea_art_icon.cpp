/*
 * Shows a round badge with a drawn picture chosen from keywords in an emoji and a text, or with
 * the emoji itself when no keyword matches. build() looks up a key with matchKey() and its colours
 * with paletteOf(), and keeps both for paint(), which does no searching. The keys are plain
 * strings that tie the keyword table, the palette families and IdeaArtPainter together, so a
 * spelling must be the same in all of them. Sizes come from the properties, and the shadow is
 * drawn outside the box as overflow.
 */
#include "widgets/idea_art_icon.h"

#include "paint/box_decoration.h"
#include "paint/box_shadow.h"
#include "paint/gradient.h"
#include "paint/text_painter.h"
#include "theme/idea_art_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/idea_art_painter.h"

#include <QList>
#include <QPainter>
#include <QtMath>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// One picture key with the substrings that select it; the order of the keywords within a row does
// not change the result.
struct KeywordRow
{
    QString key;
    QList<QString> keywords;
};

// Order matters: the first keyword found decides, so single characters such as
// "飞" of the bird row win over later rows ("飞机") but lose to earlier ones ("飞船").
// Emoji that carry the presentation selector U+FE0F match only with it.
const QList<KeywordRow> &keywordTable()
{
    // Built on the first call and then shared, so later lookups create no strings.
    static const QList<KeywordRow> table{
        {u"rocket"_s, {u"\U0001F680"_s, u"火箭"_s, u"飞船"_s, u"太空"_s, u"星球"_s, u"宇宙"_s}},
        {u"whale"_s, {u"\U0001F433"_s, u"\U0001F40B"_s, u"鲸鱼"_s, u"大海"_s, u"海底"_s, u"海洋"_s}},
        {u"balloon"_s, {u"\U0001F388"_s, u"热气球"_s, u"气球"_s, u"飞上天"_s, u"飞起来"_s}},
        {u"rainbow"_s, {u"\U0001F308"_s, u"彩虹"_s, u"七彩"_s}},
        {u"castle"_s, {u"\U0001F3F0"_s, u"城堡"_s, u"宫殿"_s, u"王国"_s}},
        {u"rabbit"_s, {u"\U0001F430"_s, u"\U0001F407"_s, u"兔子"_s, u"小兔"_s}},
        {u"bear"_s, {u"\U0001F43B"_s, u"\U0001F9F8"_s, u"小熊"_s, u"熊"_s}},
        {u"cat"_s, {u"\U0001F431"_s, u"\U0001F408"_s, u"小猫"_s, u"猫咪"_s}},
        {u"bird"_s, {u"\U0001F426"_s, u"\U0001F989"_s, u"\U0001F424"_s, u"小鸟"_s, u"猫头鹰"_s, u"翅膀"_s, u"飞"_s}},
        {u"fish"_s, {u"\U0001F41F"_s, u"\U0001F420"_s, u"小鱼"_s, u"鱼"_s}},
        {u"butterfly"_s, {u"\U0001F98B"_s, u"蝴蝶"_s}},
        {u"paw"_s, {u"\U0001F43E"_s, u"脚印"_s, u"小动物"_s, u"小狗"_s, u"狐狸"_s, u"追踪"_s, u"线索"_s}},
        {u"boat"_s, {u"\u26F5"_s, u"\U0001F6A2"_s, u"\U0001F6F6"_s, u"船"_s, u"划船"_s, u"航海"_s, u"渡河"_s}},
        {u"train"_s, {u"\U0001F682"_s, u"\U0001F686"_s, u"火车"_s, u"列车"_s}},
        {u"plane"_s, {u"\u2708\uFE0F"_s, u"\U0001F6E9\uFE0F"_s, u"飞机"_s}},
        {u"star"_s, {u"\u2B50"_s, u"\U0001F31F"_s, u"\u2728"_s, u"星星"_s, u"星光"_s, u"惊喜"_s, u"魔法"_s, u"发光"_s}},
        {u"moon"_s, {u"\U0001F319"_s, u"\U0001F31B"_s, u"\U0001F315"_s, u"月亮"_s, u"月光"_s, u"晚安"_s}},
        {u"sun"_s, {u"\u2600\uFE0F"_s, u"\U0001F324\uFE0F"_s, u"太阳"_s, u"天亮"_s, u"阳光"_s}},
        {u"cloud"_s, {u"\u2601\uFE0F"_s, u"\u26C5"_s, u"云朵"_s, u"云海"_s, u"白云"_s}},
        {u"forest"_s, {u"\U0001F332"_s, u"\U0001F333"_s, u"森林"_s, u"大树"_s, u"树洞"_s, u"爬树"_s}},
        {u"flower"_s, {u"\U0001F338"_s, u"\U0001F33B"_s, u"\U0001F337"_s, u"花"_s, u"花园"_s, u"蒲公英"_s}},
        {u"mushroom"_s, {u"\U0001F344"_s, u"蘑菇"_s}},
        {u"umbrella"_s, {u"\u2602\uFE0F"_s, u"\u2614"_s, u"雨伞"_s, u"下雨"_s, u"撑伞"_s}},
        {u"lantern"_s,
         {u"\U0001F3EE"_s, u"\U0001F526"_s, u"\U0001F56F\uFE0F"_s, u"灯笼"_s, u"小灯"_s, u"提灯"_s, u"手电"_s}},
        {u"house"_s, {u"\U0001F3E1"_s, u"\U0001F3E0"_s, u"家"_s, u"小屋"_s, u"回家"_s, u"小门"_s}},
        {u"tent"_s, {u"\u26FA"_s, u"帐篷"_s, u"露营"_s}},
        {u"treasure"_s,
         {u"\U0001F381"_s, u"\U0001F48E"_s, u"\U0001F5FA\uFE0F"_s, u"宝藏"_s, u"礼物"_s, u"盒子"_s, u"地图"_s,
          u"宝箱"_s}},
        {u"cake"_s,
         {u"\U0001F382"_s, u"\U0001F370"_s, u"\U0001F366"_s, u"\U0001F9C1"_s, u"蛋糕"_s, u"冰淇淋"_s, u"点心"_s,
          u"野餐"_s, u"饼干"_s}},
        {u"music"_s,
         {u"\U0001F3B5"_s, u"\U0001F3B6"_s, u"\U0001F514"_s, u"音乐"_s, u"唱歌"_s, u"跳舞"_s, u"铃铛"_s, u"风铃"_s}},
        {u"crown"_s, {u"\U0001F451"_s, u"皇冠"_s, u"国王"_s, u"公主"_s, u"王子"_s}},
        {u"wand"_s, {u"\U0001FA84"_s, u"魔杖"_s, u"变身"_s, u"变大"_s, u"变小"_s}},
        {u"robot"_s, {u"\U0001F916"_s, u"机器人"_s, u"发明"_s, u"齿轮"_s, u"工具"_s}},
    };
    return table;
}

// A group of picture keys that share one palette. Each key of the keyword table is listed in one
// family; a new key left out here still matches but gets the default palette.
struct Family
{
    QList<QString> keys;
    IdeaPalette palette;
};

const QList<Family> &families()
{
    static const QList<Family> list{
        {{u"rocket"_s, u"plane"_s, u"train"_s}, IdeaArtPalette::kVehicles},
        {{u"whale"_s, u"fish"_s, u"boat"_s, u"umbrella"_s}, IdeaArtPalette::kWater},
        {{u"balloon"_s, u"flower"_s, u"cake"_s, u"butterfly"_s}, IdeaArtPalette::kParty},
        {{u"forest"_s, u"mushroom"_s, u"tent"_s, u"house"_s}, IdeaArtPalette::kWoods},
        {{u"star"_s, u"moon"_s, u"sun"_s, u"lantern"_s, u"crown"_s, u"treasure"_s}, IdeaArtPalette::kNightSky},
        {{u"cloud"_s, u"rainbow"_s, u"music"_s, u"wand"_s, u"castle"_s}, IdeaArtPalette::kMagic},
        {{u"rabbit"_s, u"bear"_s, u"cat"_s, u"bird"_s, u"paw"_s}, IdeaArtPalette::kAnimals},
        {{u"robot"_s}, IdeaArtPalette::kMachines},
    };
    return list;
}

// The light spot of the badge sits up and to the left of its centre.
constexpr QPointF kLightSpot(-0.25, -0.3);
// Border width, like the shadow's offset and blur, is fixed and does not grow with the badge; the
// radius and the emoji follow its size.
constexpr qreal kBorderWidth = 1.4;
constexpr qreal kBorderAlpha = 0.35;
constexpr qreal kShadowAlpha = 0.16;
constexpr qreal kEmojiFactor = 0.48;

QColor withAlphaF(QColor c, qreal alpha)
{
    // Replaces the alpha of the copy passed in, so the palette colour itself keeps its own.
    c.setAlphaF(alpha);
    return c;
}

BoxDecoration badge(const IdeaPalette &palette, qreal size)
{
    // Used for both the overflow in build() and the drawing in paint(), so the room reserved
    // matches the shadow drawn. Half the size as radius makes the square a circle.
    return BoxDecoration{
        .color = palette.light,
        .gradient = Gradient::radial({palette.light, palette.edge}, {}, kLightSpot, 0.5),
        .borderColor = withAlphaF(palette.main, kBorderAlpha),
        .borderWidth = kBorderWidth,
        .radius = size / 2,
        .shadows = {BoxShadow{withAlphaF(palette.main, kShadowAlpha), QPointF(0, 3), 8, 0}},
    };
}

}  // namespace

IdeaArtIcon::IdeaArtIcon(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // Clicks go through to the widget underneath, and the next line hides the icon from assistive
    // technologies: it is decoration only.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    // Widgets have whole sizes, so a size of 40.5 takes a box of 41 while paint() still draws at
    // 40.5.
    setFixedSize(qCeil(m_props.size), qCeil(m_props.size));
    requestBuild();
}

void IdeaArtIcon::setProps(Props props)
{
    m_props = std::move(props);
    setFixedSize(qCeil(m_props.size), qCeil(m_props.size));
    requestBuild();
}

std::optional<QString> IdeaArtIcon::matchKey(const QString &emoji, const QString &text)
{
    // The space keeps a keyword from matching across the end of the emoji and the start of the
    // text, as no keyword contains one.
    const QString haystack = emoji + u' ' + text;
    for (const KeywordRow &row : keywordTable()) {
        for (const QString &keyword : row.keywords) {
            // The row order outranks the emoji: a fish emoji with a text containing "火箭" gives
            // "rocket", because that row is searched first.
            if (haystack.contains(keyword))
                return row.key;
        }
    }
    return std::nullopt;
}

IdeaPalette IdeaArtIcon::paletteOf(const std::optional<QString> &key)
{
    if (key) {
        for (const Family &family : families()) {
            if (family.keys.contains(*key))
                return family.palette;
        }
    }
    // Reached without a key, and also with a key that no family lists.
    return IdeaArtPalette::kDefault;
}

void IdeaArtIcon::build()
{
    const std::optional<QString> key = matchKey(m_props.emoji, m_props.text);
    const IdeaPalette palette = paletteOf(key);
    const bool repaint = key != m_key || !(palette == m_palette) || buildCount() == 1;
    m_key = key;
    m_palette = palette;
    // Set in each build because it depends on the size and on the palette just stored.
    setOverflow(badge(m_palette, m_props.size).overflowPixels());
    if (repaint)
        markNeedsPaint();
}

void IdeaArtIcon::paint(QPainter &painter)
{
    const qreal size = m_props.size;
    // The square uses the exact size, not the rounded widget size, and starts at the top left
    // corner.
    const QRectF box(0, 0, size, size);
    badge(m_palette, size).paint(painter, box);
    if (m_key) {
        IdeaArtPainter(*m_key, m_palette.main, m_palette.accent).paint(painter, size);
        return;
    }
    // The fallback when nothing matched and the emoji is empty. Matching has already run on the
    // properties, so this sparkle is drawn as a character and does not select the "star" picture.
    const QString shown = m_props.emoji.isEmpty() ? u"\u2728"_s : m_props.emoji;
    TextStyle style;
    style.families = T::fontFallback();
    style.size = kEmojiFactor * size;
    style.height = 1.05;
    style.color = T::kInk;
    TextPainter glyph(
        {.text = shown, .style = style, .alignment = Qt::AlignHCenter, .maxLines = 1, .textScale = media().textScale});
    // Laying out to the full badge width lets the alignment centre the glyph horizontally.
    glyph.layout(size);
    // The vertical centring is done by hand from the measured height: in a badge of 50, a glyph 26
    // high starts at y = 12.
    glyph.paint(painter, QPointF(0, (size - glyph.height()) / 2));
}
