#pragma once

#include "theme/story_theme.h"

#include <QObject>
#include <QPointer>

class AppState;
class QWidget;

// Follows the active child's story theme for one widget: finds the
// application state above the widget (RootScope), listens to its
// notifications and emits changed() only when the theme differs from the one
// seen before. Without an application state above the widget the theme is
// bedtime. The watch re-resolves the state when the widget is shown or moved
// to another parent. It is a child of the widget and dies with it.
class StoryThemeWatch : public QObject
{
    Q_OBJECT
public:
    explicit StoryThemeWatch(QWidget *widget);

    [[nodiscard]] StoryTheme theme() const { return m_theme; }
    // Whether the widget should draw the theme's own colours (any theme but bedtime).
    [[nodiscard]] bool themed() const { return m_theme != StoryTheme::bedtime; }

signals:
    void changed(StoryTheme theme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relink();
    void refresh();

    QWidget *m_widget;
    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    StoryTheme m_theme = StoryTheme::bedtime;
};
