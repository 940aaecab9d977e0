// The one export of AppMedia, the sound and voice library that
// platform/media_module.h loads on first use.
#include "platform/media_module.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#if defined(Q_OS_MACOS)
#include "platform/qt_text_to_speech_voice.h"
#else
#include "platform/speechd_voice.h"
#endif

namespace {

AudioPlayerFactory *makeAudioPlayers()
{
    return new QtAudioPlayerFactory;
}

AudioRecorderFactory *makeRecorders()
{
    return new QtAudioRecorderFactory;
}

// macOS speaks through Qt's engine on the system's synthesiser; elsewhere
// speech-dispatcher does, which Qt 6.4's engine cannot start under a Chinese
// locale, nor report progress within a line of.
#if defined(Q_OS_MACOS)
using SystemVoices = QtTextToSpeechFactory;
#else
using SystemVoices = SpeechdVoiceFactory;
#endif

TextToSpeechFactory *makeVoices()
{
    return new SystemVoices;
}

const MediaModule::Entry kEntry{
    .version = MediaModule::kEntryVersion,
    .audioPlayers = &makeAudioPlayers,
    .recorders = &makeRecorders,
    .voices = &makeVoices,
    .voiceMaking = &SystemVoices::making,
};

}  // namespace

extern "C" Q_DECL_EXPORT const MediaModule::Entry *pelloriaMediaEntry()
{
    return &kEntry;
}
