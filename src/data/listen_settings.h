#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Listening mode. Immutable: replaced as a whole through copyWith().
struct ListenSettings
{
    bool enabled = false;
    int stories = 1;   // stories played in a row per round
    int chapters = 4;  // chapters per story
    int images = 2;    // pictures per story

    // A copy with the given fields replaced; images then lies in 1..chapters,
    // so lowering the chapters pulls the pictures down with them. With fewer
    // than one chapter, images is 1.
    [[nodiscard]] ListenSettings copyWith(std::optional<bool> newEnabled = std::nullopt,
                                          std::optional<int> newStories = std::nullopt,
                                          std::optional<int> newChapters = std::nullopt,
                                          std::optional<int> newImages = std::nullopt) const;

    // The stored form; the server's "listen" object has the same four keys.
    [[nodiscard]] QJsonObject toJson() const;
    // Anything but an object gives the defaults; an object must hold all four
    // keys with their types, else JsonReadError.
    [[nodiscard]] static ListenSettings fromJson(const QJsonValue &value);

    bool operator==(const ListenSettings &) const = default;
};
