/*
 * Builds the fakes, hands them to its own registry and makes that the current one until
 * destruction.
 */
#include "fake_platform.h"

FakePlatform::FakePlatform()
    : m_previous(&PluginRegistry::instance())
{
    using Plugin = PluginRegistry::Plugin;
    auto audioSession = std::make_unique<DesktopAudioSession>();
    auto secureStore = std::make_unique<MemorySecureStore>();
    auto preferences = std::make_unique<MemoryPreferencesStore>();
    auto dirs = std::make_unique<TempStandardDirs>();
    // Taken before the moves below, which leave the unique_ptrs empty; the accessors need these
    // pointers.
    m_audioSession = audioSession.get();
    m_secureStore = secureStore.get();
    m_preferences = preferences.get();
    m_dirs = dirs.get();

    m_registry.registerAudioSession(std::move(audioSession));
    m_registry.registerSecureStore(std::move(secureStore));
    m_registry.registerUnavailable(Plugin::TextToSpeech);
    m_registry.registerUnavailable(Plugin::AudioPlayer);
    m_registry.registerUnavailable(Plugin::Recorder);
    m_registry.registerPreferences(std::move(preferences));
    m_registry.registerStandardDirs(std::move(dirs));
    PluginRegistry::setInstance(&m_registry);
}

FakePlatform::~FakePlatform()
{
    // Runs before m_registry is destroyed, so instance() is not left pointing at it. Nested
    // platforms must end in reverse order.
    PluginRegistry::setInstance(m_previous);
}
