/*
 * Passes the controller's spoken lines to one StoryNarration, built on first use, and holds the
 * shown prompt and speaking flag that its steps update.
 */
#include "story/story_controller.h"

#include "story/story_narration.h"

StoryNarration &StorySessionController::narration()
{
    if (!m_narration)
        m_narration = std::make_unique<StoryNarration>(this, [this] { notify(); });
    return *m_narration;
}

Completion StorySessionController::say(const QString &text)
{
    // Copied into the action because the line may wait in the queue before it is spoken.
    NarratorPort *voice = m_narrator;
    return narration().speak([voice, text]() { return voice->speak(text); });
}

Completion StorySessionController::speak(std::function<QCoro::Task<>()> action, std::function<bool()> valid)
{
    return narration().speak(std::move(action), std::move(valid));
}

void StorySessionController::setSpeaking(bool speaking)
{
    m_speaking = speaking;
    notify();
}

void StorySessionController::showLine(const QString &line)
{
    m_prompt = line;
    notify();
}
