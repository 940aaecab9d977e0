#pragma once

#include "data/story_seed.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One page of a book. Mutable: the story session and the parent screens edit
// its fields in place.
struct StoryPage
{
    QString id;
    int index = 1;  // page number, counted from 1
    QString text;
    // An http(s) URL or a bare key of the application's pictures; empty when
    // the data named something else (see PictureName).
    QString illustration;
    std::optional<QString> child;  // the child's own words
    std::optional<QString> raw;    // raw transcript of the recording
    bool fromIdea = false;
    QList<StoryIdea> nextIdeas;
    std::optional<QString> rec;  // recording id; "remote" when only the server holds it
    int recSec = 0;
    int rev = 1;     // picture revision
    int redraw = 0;  // redraws so far
    std::optional<QString> note;
    std::optional<QString> narr;
    std::optional<QString> parentNarr;  // URL, or a local file path in demo mode
    QList<int> tim;                     // per character of text: millisecond offset in the narration
    std::optional<QString> recUrl;

    // The stored form.
    [[nodiscard]] QJsonObject toJson() const;
    // Reads the stored form; throws JsonReadError.
    [[nodiscard]] static StoryPage fromJson(const QJsonObject &object);

    bool operator==(const StoryPage &) const = default;
};

QDebug operator<<(QDebug debug, const StoryPage &page);
