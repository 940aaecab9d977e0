#pragma once

#include "data/collectible.h"

#include <QList>
#include <QString>

#include <variant>

// How a story-making visit ends; the story-making screen navigates by it.
// A controller emits at most one.

// Back to the child home screen (the default).
struct ExitHome
{
    bool operator==(const ExitHome &) const = default;
};

// Back to the shelf the visit came from.
struct ExitShelf
{
    bool operator==(const ExitShelf &) const = default;
};

// The time limit was reached: to the rest screen.
struct ExitRest
{
    bool operator==(const ExitRest &) const = default;
};

// To the parent gate, which then opens destination.
struct ExitGate
{
    QString destination;
    bool operator==(const ExitGate &) const = default;
};

// The book was finished: to its finish screen with the stickers just earned.
struct ExitFinished
{
    QString bookId;
    QList<Collectible> awarded;
    bool operator==(const ExitFinished &) const = default;
};

using StoryExit = std::variant<ExitHome, ExitShelf, ExitRest, ExitGate, ExitFinished>;
