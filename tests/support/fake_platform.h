#pragma once

#include "memory_preferences_store.h"
#include "memory_secure_store.h"
#include "temp_standard_dirs.h"

#include "platform/desktop_audio_session.h"
#include "platform/plugin_registry.h"

// Installs, while alive, a PluginRegistry of fakes as PluginRegistry::instance():
// in-memory preferences and secure store, folders in a temporary directory and
// a desktop audio session; text-to-speech, audio player and recorder are
// unavailable. The previous registry comes back on destruction.
//
//     FakePlatform platform;
//     platform.secureStore().setFailing(true);
//     ... code under test calls Platform::preferences() etc. ...
class FakePlatform
{
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    [[nodiscard]] PluginRegistry &registry() { return m_registry; }
    [[nodiscard]] MemoryPreferencesStore &preferences() { return *m_preferences; }
    [[nodiscard]] MemorySecureStore &secureStore() { return *m_secureStore; }
    [[nodiscard]] TempStandardDirs &dirs() { return *m_dirs; }
    [[nodiscard]] DesktopAudioSession &audioSession() { return *m_audioSession; }

private:
    PluginRegistry *m_previous;
    PluginRegistry m_registry;
    MemoryPreferencesStore *m_preferences;
    MemorySecureStore *m_secureStore;
    TempStandardDirs *m_dirs;
    DesktopAudioSession *m_audioSession;
};
