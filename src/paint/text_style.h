#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// How a run of text looks: families in fallback order, size in logical pixels,
// colour, weight (100…900, 400 normal, 700 bold), letter spacing added after
// every character, and an optional line height as a factor of the size.
//
// Family names may be logical ones that the application registers at start
// (a bundled face whose file names itself differently): font() resolves them.
struct TextStyle
{
    QStringList families;
    qreal size = 14;
    QColor color = Qt::black;
    // Line height = height × size; none: the font's own ascent and descent.
    std::optional<qreal> height;
    int weight = 400;
    qreal letterSpacing = 0;
    bool italic = false;

    [[nodiscard]] QString family() const { return families.value(0); }

    // The font at a text scale: the size is scaled (and rounded to whole pixels,
    // as Qt's font engines do), letter spacing is not.
    [[nodiscard]] QFont font(qreal textScale = 1.0) const;
    // Height of one line at a text scale when height is set, else 0.
    [[nodiscard]] qreal lineHeight(qreal textScale = 1.0) const;

    bool operator==(const TextStyle &other) const = default;

    // Makes the logical family name stand for an installed family.
    static void setFamilyAlias(const QString &name, const QString &installedFamily);
    [[nodiscard]] static QString resolveFamily(const QString &name);
};
