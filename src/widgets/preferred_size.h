#pragma once

#include <QWidget>

// What a child asks for when a kit widget lays it out by hand: its size hint
// kept within its minimum and maximum size (a plain QWidget with a fixed
// size has no hint of its own), and its height for a width where it has one.
[[nodiscard]] inline QSize preferredSize(const QWidget *widget)
{
    if (!widget)
        return {0, 0};
    return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize()).expandedTo({0, 0});
}

[[nodiscard]] inline int preferredHeight(const QWidget *widget, int width)
{
    if (!widget)
        return 0;
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    return preferredSize(widget).height();
}
