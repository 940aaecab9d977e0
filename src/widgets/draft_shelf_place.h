#pragma once

#include <QDebug>
#include <QStringList>
#include <QVariant>

#include <optional>

// The shelf's remembered position, handed as the navigation extra between the
// shelf and the story screen so that the shelf comes back with the same tab,
// cover order and scroll position.
class DraftShelfPlace
{
public:
    DraftShelfPlace(QString draftShelf, QStringList order, double offset, bool favorites);

    // The id of the draft opened from the shelf.
    [[nodiscard]] const QString &draftShelf() const { return m_draftShelf; }
    // The ids of the shown tab's covers, in shelf order.
    [[nodiscard]] const QStringList &order() const { return m_order; }
    // The grid's scroll offset in logical pixels; always finite.
    [[nodiscard]] double offset() const { return m_offset; }
    [[nodiscard]] bool favorites() const { return m_favorites; }

    // {"draftShelf", "order", "offset" (a double), "favorites"}.
    [[nodiscard]] QVariantMap toExtra() const;
    // A place when `extra` is a map whose "draftShelf" is a string, whose
    // "order" is a list and whose "offset" is a finite number; only the string
    // items of "order" are kept and favorites is set only by a boolean true.
    // Anything else, absent included, gives none. Never fails.
    [[nodiscard]] static std::optional<DraftShelfPlace> fromExtra(const QVariant &extra);
    // "/child/shelf" with "tab" = "fav" when favorites is set and
    // "returnedDraft" = the draft id when `returned`, in that order.
    [[nodiscard]] QString location(bool returned) const;

    friend bool operator==(const DraftShelfPlace &, const DraftShelfPlace &) = default;

private:
    QString m_draftShelf;
    QStringList m_order;
    double m_offset = 0.0;
    bool m_favorites = false;
};

QDebug operator<<(QDebug debug, const DraftShelfPlace &place);
