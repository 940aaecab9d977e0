#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The application-wide theme: the colours stock Qt parts (text fields inside
// painted frames, menus, scroll bars) take from the palette, and the default
// font. The kit's own widgets paint with the tokens and ignore the palette.
struct AppTheme
{
    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor surface;
    QColor onSurface;
    QColor scaffoldBackground;
    QPalette palette;
    QFont font;

    // Makes this the application's palette and default font (needs a
    // QGuiApplication).
    void apply() const;
};
