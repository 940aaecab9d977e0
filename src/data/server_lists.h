#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QList>

#include <functional>

// A server list may name one record more than once (a retried write, a
// replica that lags behind): kept as it came, the same book would sit twice
// on the shelf and be saved twice.
//
// One entry per id: the newest by the date-time under timeKey (an entry
// without a readable time counts as the oldest; of two equally new ones the
// later in the list wins), at the place of the id's first entry. Entries
// without a text id are kept as they are, for the record readers to judge.
[[nodiscard]] QList<QJsonObject> newestById(const QList<QJsonObject> &records, QLatin1String timeKey,
                                            QLatin1String idKey = QLatin1String("id"));

// The same with the choice made by replaces(kept, later): whether the later
// entry of an id takes the place of the one kept so far.
[[nodiscard]] QList<QJsonObject>
oneById(const QList<QJsonObject> &records,
        const std::function<bool(const QJsonObject &kept, const QJsonObject &later)> &replaces,
        QLatin1String idKey = QLatin1String("id"));
