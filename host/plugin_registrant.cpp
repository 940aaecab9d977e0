/*
 * Fills the registry with the desktop implementations. The audio session, secure store and
 * preferences are created here and handed over as unique pointers, while the speech, player and
 * recorder entries come from MediaModule.
 */
#include "plugin_registrant.h"

#include "platform/desktop_audio_session.h"
#include "platform/file_preferences_store.h"
#include "platform/keychain_secure_store.h"
#include "platform/media_module.h"
#include "platform/plugin_registry.h"

void registerGeneratedPlugins(PluginRegistry &registry)
{
    registry.registerAudioSession(std::make_unique<DesktopAudioSession>());
    registry.registerSecureStore(std::make_unique<KeychainSecureStore>(QStringLiteral("Pelloria")));
    // Sound and voice load their library on first use.
    registry.registerTextToSpeech(MediaModule::voices());
    registry.registerAudioPlayer(MediaModule::audioPlayers());
    registry.registerRecorder(MediaModule::recorders());
    registry.registerPreferences(std::make_unique<FilePreferencesStore>());
}
