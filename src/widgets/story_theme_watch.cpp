/*
 * Follows the story theme of the app state found through a widget's root, and emits changed() only
 * when the theme differs. Showing or reparenting the widget repeats the lookup, since its root may
 * have changed.
 */
#include "widgets/story_theme_watch.h"

#include "data/app_state.h"
#include "ui/root_scope.h"

#include <QEvent>
#include <QWidget>

StoryThemeWatch::StoryThemeWatch(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    relink();
}

bool StoryThemeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        relink();
    return QObject::eventFilter(watched, event);
}

void StoryThemeWatch::relink()
{
    AppState *state = RootScope::appStateOf(m_widget);
    if (state != m_state.data()) {
        // Without this the former state would go on calling refresh() after the switch.
        QObject::disconnect(m_connection);
        m_state = state;
        if (state)
            m_connection = connect(state, &AppState::notified, this, &StoryThemeWatch::refresh);
    }
    refresh();
}

void StoryThemeWatch::refresh()
{
    const StoryTheme theme = m_state ? m_state->storyTheme() : StoryTheme::bedtime;
    if (theme == m_theme)
        return;
    m_theme = theme;
    emit changed(theme);
}
