/*
 * Installs the theme's palette and font as application-wide defaults.
 */
#include "app_theme.h"

#include <QGuiApplication>

void AppTheme::apply() const
{
    QGuiApplication::setPalette(palette);
    QGuiApplication::setFont(font);
}
