/*
 * Prepares a loaded state with one child and hands it to the host's RootScope, running each
 * coroutine to its end before going on. A failed load or theme change only logs a warning, and the
 * test continues.
 */
#include "themed_app_state.h"

#include "task_outcome.h"

#include "config/release_config.h"
#include "ui/root_scope.h"

ThemedAppState::ThemedAppState(QWidget *host)
    : m_state(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
{
    const TaskOutcome outcome = runTask(m_state->load());
    if (!outcome.ok())
        qWarning() << "load:" << outcome.describe();
    m_state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐰"));
    RootScope::attach(host)->setAppState(m_state.get());
}

ThemedAppState::~ThemedAppState() = default;

void ThemedAppState::setTheme(StoryTheme theme)
{
    const TaskOutcome outcome = runTask(m_state->setStoryTheme(theme));
    if (!outcome.ok())
        qWarning() << "theme:" << outcome.describe();
}
