#pragma once

#include "data/listen_settings.h"

#include <QJsonObject>
#include <QString>

// The parent's settings. Mutable: the settings page switches fields in place.
struct ParentSettings
{
    int limit = 30;                          // daily time limit in minutes
    bool quiet = true;                       // quiet hours switched on
    QString qs = QStringLiteral("21:00");    // quiet hours start, HH:MM
    QString qe = QStringLiteral("07:00");    // quiet hours end, HH:MM
    QString level = QStringLiteral("严格");  // content level: "严格" or "标准"
    bool text = false;                       // show the story text to the child
    bool sound = true;                       // button sounds
    ListenSettings listen;

    [[nodiscard]] QJsonObject toJson() const;
    // Missing or null keys take their defaults; throws JsonReadError for a
    // key of another type (and for a "listen" object missing one of its keys).
    [[nodiscard]] static ParentSettings fromJson(const QJsonObject &object);

    bool operator==(const ParentSettings &) const = default;
};
