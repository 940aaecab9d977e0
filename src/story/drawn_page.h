#pragma once

#include "data/story_seed.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <optional>

// A page as the backend returns it once drawn.
struct DrawnPage
{
    std::optional<QString> text;  // the page text as the backend committed it
    QString id;                   // the server's page id
    int imageRevision = 1;        // 1 for a first drawing, one more per redraw
    QString illustrationUrl;      // a web address or a bare picture key ("forest")
    QString comment;              // what the guide says when the picture is revealed
    QString nextQuestion;         // empty when there is none
    QList<StoryIdea> nextIdeas;   // cards for the next page; may be empty
    std::optional<QString> narrationUrl;
    // Per character of the text: the millisecond offset into the narration at
    // which it is spoken. May be empty.
    QList<int> characterTimings;

    bool operator==(const DrawnPage &) const = default;
};

QDebug operator<<(QDebug debug, const DrawnPage &page);
