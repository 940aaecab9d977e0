#pragma once

#include "data/model_enums.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Where a sequel or new-ending draft came from. Immutable: replaced as a whole.
struct StoryFork
{
    QString sourceId;  // the finished book it continues
    QString title;     // that book's title
    QString recap;     // the story so far
    ForkMode mode = ForkMode::sequel;
    int prefixPages = 0;  // pages taken over from the source; 0 for a sequel

    [[nodiscard]] QJsonObject toJson() const;
    // Anything but an object gives no fork; an object missing "sourceId",
    // "title", "mode" or "prefixPages" throws JsonReadError. "recap" falls back
    // to the last text of a "pages" list, then to empty.
    [[nodiscard]] static std::optional<StoryFork> fromJson(const QJsonValue &value);

    bool operator==(const StoryFork &) const = default;
};
