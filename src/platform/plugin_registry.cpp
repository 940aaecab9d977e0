/*
 * Keeps one owned service slot per platform plugin and a running list of registrations. Each
 * register call moves its service into the slot, destroying the one held before, and appends the
 * plugin to the list; a plugin is available when its slot is filled. Callers find a registry
 * through instance(), which prefers the one given to setInstance() over a process-wide one built
 * on demand.
 */
#include "platform/plugin_registry.h"

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/audio_session.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/standard_dirs.h"
#include "platform/text_to_speech_voice.h"

#include <QMetaEnum>

namespace {
PluginRegistry *g_pluginRegistryInstalled = nullptr;
}

// Defined here, like the destructor, because the header only forward-declares the service types
// and unique_ptr needs them complete to destroy them.
PluginRegistry::PluginRegistry() = default;

PluginRegistry::~PluginRegistry()
{
    // Only the installed registry uninstalls itself: instance() must not hand out a destroyed one,
    // and destroying some other registry changes nothing.
    if (g_pluginRegistryInstalled == this)
        g_pluginRegistryInstalled = nullptr;
}

void PluginRegistry::registerAudioSession(std::unique_ptr<AudioSession> session)
{
    m_audioSession = std::move(session);
    m_order.append(Plugin::AudioSession);
}

void PluginRegistry::registerSecureStore(std::unique_ptr<SecureStore> store)
{
    m_secureStore = std::move(store);
    m_order.append(Plugin::SecureStorage);
}

void PluginRegistry::registerPreferences(std::unique_ptr<PreferencesStore> store)
{
    m_preferences = std::move(store);
    m_order.append(Plugin::Preferences);
}

void PluginRegistry::registerStandardDirs(std::unique_ptr<StandardDirs> dirs)
{
    m_standardDirs = std::move(dirs);
    m_order.append(Plugin::StandardDirectories);
}

void PluginRegistry::registerTextToSpeech(std::unique_ptr<TextToSpeechFactory> voices)
{
    m_textToSpeech = std::move(voices);
    m_order.append(Plugin::TextToSpeech);
}

void PluginRegistry::registerAudioPlayer(std::unique_ptr<AudioPlayerFactory> players)
{
    m_audioPlayers = std::move(players);
    m_order.append(Plugin::AudioPlayer);
}

void PluginRegistry::registerRecorder(std::unique_ptr<AudioRecorderFactory> recorders)
{
    m_recorders = std::move(recorders);
    m_order.append(Plugin::Recorder);
}

void PluginRegistry::registerUnavailable(Plugin plugin)
{
    switch (plugin) {
    case Plugin::AudioSession:
        m_audioSession.reset();
        break;
    case Plugin::SecureStorage:
        m_secureStore.reset();
        break;
    case Plugin::Preferences:
        m_preferences.reset();
        break;
    case Plugin::StandardDirectories:
        m_standardDirs.reset();
        break;
    case Plugin::TextToSpeech:
        m_textToSpeech.reset();
        break;
    case Plugin::AudioPlayer:
        m_audioPlayers.reset();
        break;
    case Plugin::Recorder:
        m_recorders.reset();
        break;
    }
    // An emptied slot still gets its entry: registering a player and then calling this for
    // AudioPlayer lists AudioPlayer twice, with isAvailable() false.
    m_order.append(plugin);
}

bool PluginRegistry::isAvailable(Plugin plugin) const
{
    switch (plugin) {
    case Plugin::AudioSession:
        return m_audioSession != nullptr;
    case Plugin::SecureStorage:
        return m_secureStore != nullptr;
    case Plugin::Preferences:
        return m_preferences != nullptr;
    case Plugin::StandardDirectories:
        return m_standardDirs != nullptr;
    case Plugin::TextToSpeech:
        return m_textToSpeech != nullptr;
    case Plugin::AudioPlayer:
        return m_audioPlayers != nullptr;
    case Plugin::Recorder:
        return m_recorders != nullptr;
    }
    return false;
}

QString PluginRegistry::nameOf(Plugin plugin)
{
    // valueToKey() gives the enumerator's own spelling, such as "SecureStorage", and null for a
    // value outside the enum, which becomes a null string.
    return QString::fromLatin1(QMetaEnum::fromType<Plugin>().valueToKey(static_cast<int>(plugin)));
}

PluginRegistry &PluginRegistry::instance()
{
    if (g_pluginRegistryInstalled)
        return *g_pluginRegistryInstalled;
    // Built on the first call that finds nothing installed, and destroyed with its services at
    // process exit.
    static PluginRegistry processRegistry;
    return processRegistry;
}

void PluginRegistry::setInstance(PluginRegistry *registry)
{
    g_pluginRegistryInstalled = registry;
}
