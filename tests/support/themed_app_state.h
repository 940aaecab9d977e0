#pragma once

#include "fake_platform.h"

#include "data/app_state.h"
#include "theme/story_theme.h"

#include <memory>

class QWidget;

// A demonstration AppState with one active child, offered through a
// RootScope on a host widget, so widgets under the host follow its story
// theme. Needs the application's clock (a FakeClock in widget tests).
class ThemedAppState
{
public:
    explicit ThemedAppState(QWidget *host);
    ~ThemedAppState();

    [[nodiscard]] AppState &state() { return *m_state; }
    // Sets the active child's theme (the state notifies its listeners).
    void setTheme(StoryTheme theme);

private:
    FakePlatform m_platform;
    std::unique_ptr<AppState> m_state;
};
