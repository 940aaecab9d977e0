/*
 * Turns a TextStyle into a QFont and a line height; font() looks names up in a process-wide alias
 * table, so aliases must be registered first.
 */
#include "text_style.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

QHash<QString, QString> &aliases()
{
    static QHash<QString, QString> map;
    return map;
}

}  // namespace

QFont TextStyle::font(qreal textScale) const
{
    QFont f;
    QStringList resolved;
    resolved.reserve(families.size());
    for (const QString &name : families) {
        const QString actual = resolveFamily(name);
        // Two names may resolve to one family; the first keeps its place in the fallback order.
        if (!resolved.contains(actual))
            resolved.append(actual);
    }
    if (!resolved.isEmpty()) {
        f.setFamily(resolved.first());
        f.setFamilies(resolved);
    }
    // Size 14 at scale 1.25 is 17.5, rounded to 18; QFont rejects pixel sizes below 1.
    f.setPixelSize(std::max(1, int(std::lround(size * textScale))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setItalic(italic);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal TextStyle::lineHeight(qreal textScale) const
{
    return height ? *height * size * textScale : 0.0;
}

void TextStyle::setFamilyAlias(const QString &name, const QString &installedFamily)
{
    aliases().insert(name, installedFamily);
}

QString TextStyle::resolveFamily(const QString &name)
{
    // A single lookup: an alias of an alias is not followed, and unknown names come back
    // unchanged.
    return aliases().value(name, name);
}
