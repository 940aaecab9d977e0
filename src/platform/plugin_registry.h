#pragma once

#include <QList>
#include <QObject>

#include <memory>

class AudioPlayerFactory;
class AudioRecorderFactory;
class AudioSession;
class PreferencesStore;
class TextToSpeechFactory;
class SecureStore;
class StandardDirs;

// Where the platform services live. The host registers its implementations at
// start (audio session, secure storage, text-to-speech, audio player,
// recorder, preferences, in that order); the library then adds its own halves
// (the standard directories) in Platform::registerLibraryPlugins(). Library
// code reaches the services through Platform; tests install a registry of
// fakes (FakePlatform in tests/support).
//
// A plugin whose implementation this build does not provide yet is registered
// as unavailable: it keeps its place in the order and has no service.
// Registering a plugin again replaces its service; nothing may hold a
// reference to the old one then.
class PluginRegistry
{
    Q_GADGET
public:
    enum class Plugin {
        AudioSession,
        SecureStorage,
        TextToSpeech,
        AudioPlayer,
        Recorder,
        Preferences,
        StandardDirectories,
    };
    Q_ENUM(Plugin)

    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    void registerAudioSession(std::unique_ptr<AudioSession> session);
    void registerSecureStore(std::unique_ptr<SecureStore> store);
    void registerPreferences(std::unique_ptr<PreferencesStore> store);
    void registerStandardDirs(std::unique_ptr<StandardDirs> dirs);
    void registerTextToSpeech(std::unique_ptr<TextToSpeechFactory> voices);
    void registerAudioPlayer(std::unique_ptr<AudioPlayerFactory> players);
    void registerRecorder(std::unique_ptr<AudioRecorderFactory> recorders);
    void registerUnavailable(Plugin plugin);

    // Every registration in the order it happened, repeats included.
    [[nodiscard]] QList<Plugin> registrationOrder() const { return m_order; }
    [[nodiscard]] bool isAvailable(Plugin plugin) const;

    // The registered services; nullptr when none is registered.
    [[nodiscard]] AudioSession *audioSession() const { return m_audioSession.get(); }
    [[nodiscard]] SecureStore *secureStore() const { return m_secureStore.get(); }
    [[nodiscard]] PreferencesStore *preferences() const { return m_preferences.get(); }
    [[nodiscard]] StandardDirs *standardDirs() const { return m_standardDirs.get(); }
    [[nodiscard]] TextToSpeechFactory *textToSpeech() const { return m_textToSpeech.get(); }
    [[nodiscard]] AudioPlayerFactory *audioPlayers() const { return m_audioPlayers.get(); }
    [[nodiscard]] AudioRecorderFactory *recorders() const { return m_recorders.get(); }

    [[nodiscard]] static QString nameOf(Plugin plugin);

    // The installed registry: the process's own unless a test installed another.
    static PluginRegistry &instance();
    // Installs a registry (not owned); nullptr restores the process's own.
    static void setInstance(PluginRegistry *registry);

private:
    QList<Plugin> m_order;
    std::unique_ptr<AudioSession> m_audioSession;
    std::unique_ptr<SecureStore> m_secureStore;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<StandardDirs> m_standardDirs;
    std::unique_ptr<TextToSpeechFactory> m_textToSpeech;
    std::unique_ptr<AudioPlayerFactory> m_audioPlayers;
    std::unique_ptr<AudioRecorderFactory> m_recorders;
};
