/*
 * Copies, stores and reads back the listening settings; the limit on pictures is applied in
 * copyWith(), while fromJson() takes the counts as they are stored.
 */
#include "data/listen_settings.h"

#include "base/json_reader.h"

#include <algorithm>

ListenSettings ListenSettings::copyWith(std::optional<bool> newEnabled, std::optional<int> newStories,
                                        std::optional<int> newChapters, std::optional<int> newImages) const
{
    ListenSettings copy;
    copy.enabled = newEnabled.value_or(enabled);
    copy.stories = newStories.value_or(stories);
    // Set before the images, whose upper limit is the new chapter count: 4 chapters with 3 images,
    // copied with 2 chapters, gives 2 images.
    copy.chapters = newChapters.value_or(chapters);
    // std::clamp with hi < lo is undefined; a chapter count below 1 still
    // leaves one picture.
    copy.images = std::clamp(newImages.value_or(images), 1, std::max(1, copy.chapters));
    return copy;
}

QJsonObject ListenSettings::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("stories"), stories);
    o.insert(QStringLiteral("chapters"), chapters);
    o.insert(QStringLiteral("images"), images);
    return o;
}

ListenSettings ListenSettings::fromJson(const QJsonValue &value)
{
    ListenSettings settings;
    if (!value.isObject())
        return settings;
    const JsonReader r(value.toObject(), "listen settings");
    // Checked explicitly because toBool() gives false for any other type, which would pass a
    // damaged flag off as switched off.
    if (!r.value("enabled").isBool())
        r.fail("enabled", "true or false");
    settings.enabled = r.value("enabled").toBool();
    settings.stories = r.requiredInt("stories");
    settings.chapters = r.requiredInt("chapters");
    settings.images = r.requiredInt("images");
    return settings;
}
