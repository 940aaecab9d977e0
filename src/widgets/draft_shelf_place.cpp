/*
 * Converts a remembered shelf position to a plain variant map and back, and builds the route that
 * leads to the shelf. toExtra() and fromExtra() share the same four keys. fromExtra() first
 * unwraps JSON values, then checks the type of each entry before building a place, so malformed
 * input ends in an empty optional.
 */
#include "widgets/draft_shelf_place.h"

#include "ui/route_location.h"
#include "ui/routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

std::optional<double> finiteNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A JSON value carried as the extra reads like the map it would decode to.
QVariant draftShelfPlacePlain(const QVariant &value)
{
    if (value.typeId() == QMetaType::QJsonObject)
        return value.toJsonObject().toVariantMap();
    if (value.typeId() == QMetaType::QJsonArray)
        return value.toJsonArray().toVariantList();
    if (value.typeId() == QMetaType::QJsonValue)
        return value.toJsonValue().toVariant();
    return value;
}

}  // namespace

DraftShelfPlace::DraftShelfPlace(QString draftShelf, QStringList order, double offset, bool favorites)
    : m_draftShelf(std::move(draftShelf))
    , m_order(std::move(order))
    , m_offset(offset)
    , m_favorites(favorites)
{}

QVariantMap DraftShelfPlace::toExtra() const
{
    // These keys and value types must stay in step with what fromExtra() accepts.
    return {
        {QStringLiteral("draftShelf"), m_draftShelf},
        {QStringLiteral("order"), m_order},
        {QStringLiteral("offset"), double(m_offset)},
        {QStringLiteral("favorites"), m_favorites},
    };
}

std::optional<DraftShelfPlace> DraftShelfPlace::fromExtra(const QVariant &extra)
{
    const QVariant value = draftShelfPlacePlain(extra);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant draftShelf = map.value(QStringLiteral("draftShelf"));
    if (!isString(draftShelf))
        return std::nullopt;
    // Unwrapped on its own because a plain map may still hold a QJsonArray under this key; only an
    // outer JSON object has its nested values converted already.
    const QVariant order = draftShelfPlacePlain(map.value(QStringLiteral("order")));
    QStringList ids;
    if (order.typeId() == QMetaType::QStringList) {
        ids = order.toStringList();
    } else if (order.typeId() == QMetaType::QVariantList) {
        // Items of other types are dropped without rejecting the list: "a", 3, "b" gives "a", "b".
        for (const QVariant &item : order.toList()) {
            if (isString(item))
                ids.append(item.toString());
        }
    } else {
        return std::nullopt;
    }
    const std::optional<double> offset = finiteNumber(map.value(QStringLiteral("offset")));
    // A missing key ends here too, since an invalid variant matches no number type.
    if (!offset)
        return std::nullopt;
    const QVariant favorites = map.value(QStringLiteral("favorites"));
    // The type test keeps 1 or "true" from counting, both of which toBool() would accept. A
    // missing or wrong value just means false and does not reject the place.
    const bool isFavorites = favorites.typeId() == QMetaType::Bool && favorites.toBool();
    return DraftShelfPlace(draftShelf.toString(), ids, *offset, isFavorites);
}

QString DraftShelfPlace::location(bool returned) const
{
    // For draft "d1" with both flags set, the items are tab=fav and then returnedDraft=d1; with
    // neither set the list stays empty.
    QList<RouteLocation::QueryItem> query;
    if (m_favorites)
        query.append({QStringLiteral("tab"), QStringLiteral("fav")});
    if (returned)
        query.append({QStringLiteral("returnedDraft"), m_draftShelf});
    return RouteLocation::build(Routes::shelf, query);
}

QDebug operator<<(QDebug debug, const DraftShelfPlace &place)
{
    // Restores the stream's spacing on return, so nospace() does not affect what the caller prints
    // next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "DraftShelfPlace(" << place.draftShelf() << ", " << place.order() << ", " << place.offset()
                    << ", favorites=" << place.favorites() << ')';
    return debug;
}
