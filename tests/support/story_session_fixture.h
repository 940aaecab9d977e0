#pragma once

#include "data/app_state.h"
#include "story/story_controller.h"

#include "fake_clock.h"
#include "fake_platform.h"
#include "scripted_story_ports.h"
#include "task_outcome.h"

#include <QList>
#include <QSignalSpy>

#include <memory>
#include <optional>

// One story visit in demonstration mode: a fake platform and clock, an
// application state with one child and one draft, scripted ports and the
// controller on them. Made fresh per test function.
struct StorySessionFixture
{
    explicit StorySessionFixture(AgeBucket age = AgeBucket::older, bool mini = false);
    ~StorySessionFixture();

    // A new controller on the draft (the previous one is disposed first).
    StorySessionController &makeController();
    // Adds pages 1..count with ids "p<n>" and texts "第<n>页。".
    void addPages(int count);
    // The active child has finished the microphone coaching.
    void coachDone();

    // Runs due zero-delay timers and posted events.
    void settle();

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<AppState> app;
    ScriptedStoryBackend backend;
    ScriptedNarrator narrator;
    ScriptedRecorder recorder;
    BookPtr draft;
    std::unique_ptr<StorySessionController> controller;
    std::unique_ptr<QSignalSpy> changes;
    QList<StoryExit> exits;
};
