#include "plugin_registrant.h"

#include "platform/desktop_audio_session.h"
#include "platform/file_preferences_store.h"
#include "platform/keychain_secure_store.h"
#include "platform/plugin_registry.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "platform/qt_text_to_speech_voice.h"

void registerGeneratedPlugins(PluginRegistry &registry)
{
    registry.registerAudioSession(std::make_unique<DesktopAudioSession>());
    registry.registerSecureStore(std::make_unique<KeychainSecureStore>(QStringLiteral("Pelloria")));
    registry.registerTextToSpeech(std::make_unique<QtTextToSpeechFactory>());
    registry.registerAudioPlayer(std::make_unique<QtAudioPlayerFactory>());
    registry.registerRecorder(std::make_unique<QtAudioRecorderFactory>());
    registry.registerPreferences(std::make_unique<FilePreferencesStore>());
}
