/*
 * Reduces a list to one record per text id in a single pass, remembering where each id sits in the
 * output. The general form leaves the choice between two records to a callback; newestById
 * supplies one that compares their times.
 */
#include "data/server_lists.h"

#include "base/json_reader.h"

#include <QDateTime>
#include <QHash>

namespace {

QDateTime serverListTimeOf(const QJsonObject &record, QLatin1String timeKey)
{
    const QJsonValue value = record.value(timeKey);
    // A missing or non-text time becomes an invalid QDateTime, which the comparison below ranks as
    // oldest.
    return value.isString() ? JsonReader::parseDateTime(value.toString()) : QDateTime();
}

// b replaces a: it is newer, or as new (and later in the list).
bool serverListNewerOrSame(const QDateTime &a, const QDateTime &b)
{
    // A later record without a valid time wins only over one that has none either.
    if (!b.isValid())
        return !a.isValid();
    return !a.isValid() || b >= a;
}

}  // namespace

QList<QJsonObject> oneById(const QList<QJsonObject> &records,
                           const std::function<bool(const QJsonObject &kept, const QJsonObject &later)> &replaces,
                           QLatin1String idKey)
{
    QList<QJsonObject> out;
    out.reserve(records.size());
    QHash<QString, qsizetype> placeOf;
    for (const QJsonObject &record : records) {
        const QJsonValue id = record.value(idKey);
        if (!id.isString()) {
            out << record;
            continue;
        }
        const auto it = placeOf.constFind(id.toString());
        if (it == placeOf.cend()) {
            // The size before appending is the index the record is about to get.
            placeOf.insert(id.toString(), out.size());
            out << record;
        } else if (replaces(out.at(*it), record)) {
            // Overwrites in place, so the stored index stays right and the order holds: A (old),
            // B, A (new) becomes A (new), B.
            out[*it] = record;
        }
    }
    return out;
}

QList<QJsonObject> newestById(const QList<QJsonObject> &records, QLatin1String timeKey, QLatin1String idKey)
{
    return oneById(
        records,
        [timeKey](const QJsonObject &kept, const QJsonObject &later) {
            return serverListNewerOrSame(serverListTimeOf(kept, timeKey), serverListTimeOf(later, timeKey));
        },
        idKey);
}
