// Switches the state passes on to the media services (wired by the application).
#include "data/app_state.h"

void AppState::setMediaSwitches(MediaSwitches switches)
{
    m_media = std::move(switches);
}

void AppState::applySoundSwitch(bool on)
{
    if (m_media.soundEffects)
        m_media.soundEffects(on);
}

void AppState::applyVoicePreference(bool preferred)
{
    if (m_media.systemVoice)
        m_media.systemVoice(preferred);
}

void AppState::applyBgmSwitch()
{
    // The music service swallows its own failures; nothing waits for it here.
    if (m_media.music) {
        auto switching = m_media.music(m_bgmEnabled, storyTheme().name());
        Q_UNUSED(switching);
    }
}

QCoro::Task<> AppState::switchMusic()
{
    if (!m_media.music)
        co_return;
    auto switching = m_media.music(m_bgmEnabled, storyTheme().name());
    co_await std::move(switching);
}
