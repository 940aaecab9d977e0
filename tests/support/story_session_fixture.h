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
// controller on them. Made fresh per test function. With Time::system the
// system clock runs (clock is null): for a visit on the real microphone.
struct StorySessionFixture
{
    enum class Time { fake, system };
    explicit StorySessionFixture(AgeBucket age = AgeBucket::older, bool mini = false, Time time = Time::fake);
    ~StorySessionFixture();

    // A new controller on the draft (the previous one is disposed first), on
    // the scripted recorder unless another is given (not owned).
    StorySessionController &makeController(RecorderPort *microphone = nullptr);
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
