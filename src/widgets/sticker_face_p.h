#pragma once

#include "ui/lerp.h"

#include <QColor>

// The colours of a raised button face, blended as one value so that a press,
// a theme switch or a change of state moves them together.
struct StickerFace
{
    QColor top;     // gradient, top
    QColor bottom;  // gradient, bottom
    QColor ledge;
    QColor foreground;  // label and icon
    QColor border;

    bool operator==(const StickerFace &other) const = default;

    friend StickerFace lerpValue(const StickerFace &a, const StickerFace &b, double t)
    {
        return {lerpValue(a.top, b.top, t), lerpValue(a.bottom, b.bottom, t), lerpValue(a.ledge, b.ledge, t),
                lerpValue(a.foreground, b.foreground, t), lerpValue(a.border, b.border, t)};
    }
};
