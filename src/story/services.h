#pragma once

// The story service ports, the values that cross them, and the container that
// binds one implementation of each for the whole process.
#include "story/confirm_intent.h"
#include "story/drawn_page.h"
#include "story/narrator_port.h"
#include "story/page_outcome.h"
#include "story/recorder_port.h"
#include "story/recording_result.h"
#include "story/story_backend.h"
#include "story/transcript.h"

#include <QObject>

#include <functional>

class AppState;

// The story services of the process: built once by the root, kept until the
// process ends, and never rebuilt (signing in or out later changes nothing).
// The choice is made at construction: with an API client the remote backend,
// microphone recorder and server voices; without one the demonstration
// services. The members are owned by the container.
class Services : public QObject
{
    Q_OBJECT
public:
    // app is not owned and outlives the container.
    explicit Services(AppState *app, QObject *parent = nullptr);

    // Given implementations, e.g. scripted ones in tests; the container takes
    // ownership of each that is given.
    struct Ports
    {
        StoryBackend *backend = nullptr;
        RecorderPort *recorder = nullptr;
        NarratorPort *narrator = nullptr;
        NarratorPort *pageNarrator = nullptr;
        bool demonstration = true;
    };
    explicit Services(Ports ports, QObject *parent = nullptr);

    [[nodiscard]] StoryBackend *backend() const { return m_backend; }
    [[nodiscard]] RecorderPort *recorder() const { return m_recorder; }
    // The guide's voice: story prompts and the spoken lines of the other
    // child screens and of the introduction.
    [[nodiscard]] NarratorPort *narrator() const { return m_narrator; }
    // The reader's page narration.
    [[nodiscard]] NarratorPort *pageNarrator() const { return m_pageNarrator; }
    // Whether the demonstration services are bound.
    [[nodiscard]] bool demonstration() const { return m_demonstration; }

    // The name of the active child's story theme at the moment of the call,
    // so that a server voice follows theme changes without a new container.
    [[nodiscard]] static std::function<QString()> themeOf(AppState *app);

private:
    bool m_demonstration = true;
    StoryBackend *m_backend = nullptr;
    RecorderPort *m_recorder = nullptr;
    NarratorPort *m_narrator = nullptr;
    NarratorPort *m_pageNarrator = nullptr;
};
