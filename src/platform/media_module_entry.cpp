// The one export of AppMedia, the sound and voice library that
// platform/media_module.h loads on first use.
#include "platform/media_module.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "platform/qt_text_to_speech_voice.h"

namespace {

AudioPlayerFactory *makeAudioPlayers()
{
    return new QtAudioPlayerFactory;
}

AudioRecorderFactory *makeRecorders()
{
    return new QtAudioRecorderFactory;
}

TextToSpeechFactory *makeVoices()
{
    return new QtTextToSpeechFactory;
}

const MediaModule::Entry kEntry{
    .version = MediaModule::kEntryVersion,
    .audioPlayers = &makeAudioPlayers,
    .recorders = &makeRecorders,
    .voices = &makeVoices,
    .voiceMaking = &QtTextToSpeechFactory::making,
};

}  // namespace

extern "C" Q_DECL_EXPORT const MediaModule::Entry *pelloriaMediaEntry()
{
    return &kEntry;
}
