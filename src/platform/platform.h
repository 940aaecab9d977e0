#pragma once

class AudioPlayerFactory;
class AudioRecorderFactory;
class AudioSession;
class TextToSpeechFactory;
class PreferencesStore;
class SecureStore;
class StandardDirs;

// Library code's way to the platform services of the installed PluginRegistry.
// Each getter throws PlatformError when its plugin is not registered (a host
// or test set-up fault, not a runtime condition to recover from).
class Platform
{
public:
    Platform() = delete;

    static PreferencesStore &preferences();
    static SecureStore &secureStore();
    static StandardDirs &standardDirs();
    static AudioSession &audioSession();
    static AudioPlayerFactory &audioPlayers();
    static AudioRecorderFactory &recorders();
    static TextToSpeechFactory &textToSpeech();

    // The first step of start-up, before anything reads a preference or a
    // folder: registers the library's own halves (the standard directories,
    // unless a test installed some) and checks that the host registered the
    // preferences store. A half that fails is logged in one debug line
    // ("plugin registration failed: ..."); start-up goes on without it.
    static void registerLibraryPlugins();
};
