#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AudioPlayer;

// The looping theme music under the reader and listen screens. Process-wide,
// static members only; every failure is swallowed and nothing is logged.
// The track plays from a clip player (held in memory, no media framework).
// Under a test run (the environment variable PELLORIA_UNDER_TEST is set) no
// player is ever made: start, stop and ducking change only the flags.
class AmbientBgm
{
public:
    AmbientBgm() = delete;

    static constexpr double kVolume = 0.22;
    static constexpr double kDuckedVolume = 0.055;

    // A screen wants the music of a story theme (by its name); it plays
    // when the switch is on. A new theme changes the track; the same theme
    // resumes where it paused.
    static QCoro::Task<> start(QString theme);
    // Pauses the music and forgets that a screen wanted it.
    static QCoro::Task<> stop();
    // Quieter while a voice speaks over the music.
    static QCoro::Task<> setDucking(bool ducked);
    // The music switch; theme is the active child's story theme name.
    static QCoro::Task<> setEnabled(bool enabled, QString theme);

    [[nodiscard]] static bool enabled() { return s_enabled; }
    [[nodiscard]] static bool wanted() { return s_wanted; }
    [[nodiscard]] static bool ducked() { return s_ducked; }
    [[nodiscard]] static std::optional<QString> loadedTheme() { return s_loadedTheme; }
    // The music player; nullptr until the first start that passes the switch.
    [[nodiscard]] static AudioPlayer *player();

    // The asset path of a theme's track.
    [[nodiscard]] static QString trackOf(const QString &theme);
    [[nodiscard]] static bool underTestRun();

    // Test hook: back to the state at process start (the player released).
    static void resetForTesting();

private:
    static inline bool s_enabled = false;
    static inline bool s_wanted = false;
    static inline bool s_ducked = false;
    static inline std::optional<QString> s_loadedTheme;
};
