#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One child's usage on one local calendar day. Mutable: the usage clock and
// server merges raise the counters in place.
struct Usage
{
    QString date;          // the local day, YYYY-MM-DD
    int sec = 0;           // seconds counted against the limit, all devices
    int dsec = 0;          // seconds counted on this device
    bool alerted = false;  // the near-limit notice was raised that day
    int chars = 0;         // characters spoken that day
    QStringList words;     // tracked words spoken that day

    [[nodiscard]] QJsonObject toJson() const;
    // Throws JsonReadError. A record without "dsec" takes "sec" for it.
    [[nodiscard]] static Usage fromJson(const QJsonObject &object);

    bool operator==(const Usage &) const = default;
};
