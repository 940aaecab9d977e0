#pragma once

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

class AudioPlayer;

// Short interface effects for the child side. Process-wide, static members
// only. Every failure is swallowed: sound is decoration and never stops a
// screen. Each effect has one player, made on first use and kept for the
// process (owned by the application object, so it goes before the audio
// backend does): a clip player, which holds the short sound in memory and
// needs no media framework, so the tap loaded at start costs next to nothing.
class Sfx
{
public:
    Sfx() = delete;

    // Marks the service ready and loads the tap. Nothing plays before. Never throws.
    static QCoro::Task<> init();

    static void tap();
    static void pageTurn();
    static void reveal();
    static void magic();
    static void celebrate();
    static void micOn();
    static void micOff();

    // Plays the effect "assets/sounds/<name>.wav": restarts it when it is
    // already sounding; loads it first when it has no player yet (a play
    // that arrives while its effect is loading is dropped).
    static void play(const QString &name);

    [[nodiscard]] static bool ready() { return s_ready; }
    // The parent's button-sounds switch; the application state rewrites it
    // before every notification. Default on.
    [[nodiscard]] static bool enabled() { return s_enabled; }
    static void setEnabled(bool enabled) { s_enabled = enabled; }

    // The fixed volume of an effect, 0..1.
    [[nodiscard]] static double volumeOf(const QString &name);

    // Test hooks: the player of an effect (nullptr when none is loaded), and
    // a reset to the state at process start (players released).
    [[nodiscard]] static AudioPlayer *playerFor(const QString &name);
    static void resetForTesting();

private:
    static QCoro::Task<> ensure(QString name);
    static QCoro::Task<> loadThenPlay(QString name);

    static inline bool s_ready = false;
    static inline bool s_enabled = true;
    static inline QSet<QString> s_loading;
};
