#pragma once

#include "story/drawn_page.h"

#include <QDebug>
#include <QString>

#include <variant>

// The three outcomes of drawing a page (StoryBackend::drawPage and redraw).

// The picture is ready.
struct PageDone
{
    DrawnPage page;

    bool operator==(const PageDone &) const = default;
};

// The backend refused the content; redirect is shown and spoken to steer the
// child in another direction.
struct PageRejected
{
    QString redirect;

    bool operator==(const PageRejected &) const = default;
};

// network: the backend was not reachable (no response, time-out). Otherwise
// the drawing failed on the server or did not finish in time.
struct PageFailed
{
    bool network = false;

    bool operator==(const PageFailed &) const = default;
};

using PageOutcome = std::variant<PageDone, PageRejected, PageFailed>;

QDebug operator<<(QDebug debug, const PageOutcome &outcome);
