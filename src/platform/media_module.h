#pragma once

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/text_to_speech_voice.h"

#include <functional>
#include <memory>

// The platform's sound and voice live in a library of their own, AppMedia:
// Qt Multimedia and Qt TextToSpeech with, under them, the sound server's and
// the codecs' libraries. The factories here load it the first time something
// plays, records or speaks. Nothing on the first frame needs it, and loaded
// with the program it cost every start some milliseconds.
namespace MediaModule {

// What the library hands over: its one exported function, kEntryName,
// returns it. Factories are made with new and owned by the caller.
struct Entry
{
    int version;
    AudioPlayerFactory *(*audioPlayers)();
    AudioRecorderFactory *(*recorders)();
    TextToSpeechFactory *(*voices)();
    bool (*voiceMaking)();
};
inline constexpr int kEntryVersion = 1;
inline constexpr const char *kEntryName = "pelloriaMediaEntry";

// Finds the library's entry, or nullptr when it cannot be loaded.
using Loader = std::function<const Entry *()>;

// Loads the library beside this one, once per process (thread-safe; later
// calls answer at once); nullptr, with a warning in the log, when it cannot.
const Entry *load();
[[nodiscard]] bool isLoaded();

// Factories that load the library (through loader) on their first use. When
// it cannot be loaded, a player fails to load its source, a recorder has no
// permission and fails to start, and no voice is made: each throws
// PlatformError, as for a missing device.
[[nodiscard]] std::unique_ptr<AudioPlayerFactory> audioPlayers(Loader loader = &load);
[[nodiscard]] std::unique_ptr<AudioRecorderFactory> recorders(Loader loader = &load);
[[nodiscard]] std::unique_ptr<TextToSpeechFactory> voices(Loader loader = &load);

// Whether a system voice is still being made on a worker thread; false while
// the library is not loaded. The process must not run its exit-time
// destructors under such a voice.
[[nodiscard]] bool voiceMaking();

}  // namespace MediaModule
