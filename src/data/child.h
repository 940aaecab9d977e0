#pragma once

#include "data/model_enums.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A child profile. Mutable: screens edit the nickname and avatar in place.
struct Child
{
    QString id;
    QString nickname;
    AgeBucket age = AgeBucket::younger;
    QString avatar;  // one emoji
    // Age in years: 5 or 7 for profiles made in demo mode, none from the server.
    std::optional<int> years;

    [[nodiscard]] QJsonObject toJson() const;
    // Throws JsonReadError.
    [[nodiscard]] static Child fromJson(const QJsonObject &object);

    bool operator==(const Child &) const = default;
};
