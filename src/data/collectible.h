#pragma once

#include <QList>
#include <QString>

// A sticker a child earns. The twelve rows are constants; a child's earned
// ids live in the state document, not these records.
struct Collectible
{
    QString id;
    QString icon;  // a glyph, or a key the collectible icon painter draws
    QString name;
    QString howEarned;

    // The twelve rows in their fixed order.
    [[nodiscard]] static const QList<Collectible> &all();
    // The row with that id; the moon row for an unknown id.
    [[nodiscard]] static const Collectible &byId(const QString &id);

    bool operator==(const Collectible &) const = default;
};
