#include "plugin_registrant.h"

#include "platform/desktop_audio_session.h"
#include "platform/file_preferences_store.h"
#include "platform/keychain_secure_store.h"
#include "platform/plugin_registry.h"

void registerGeneratedPlugins(PluginRegistry &registry)
{
    using Plugin = PluginRegistry::Plugin;
    registry.registerAudioSession(std::make_unique<DesktopAudioSession>());
    registry.registerSecureStore(std::make_unique<KeychainSecureStore>(QStringLiteral("Pelloria")));
    registry.registerUnavailable(Plugin::TextToSpeech);
    registry.registerUnavailable(Plugin::AudioPlayer);
    registry.registerUnavailable(Plugin::Recorder);
    registry.registerPreferences(std::make_unique<FilePreferencesStore>());
}
