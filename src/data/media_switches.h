#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// Where the application state passes its media settings on. The state keeps
// the settings; the application layer connects these to the sound effects,
// the system voice and the theme music (app/media_wiring.h). An empty member
// is skipped, so a state in a test plays nothing.
struct MediaSwitches
{
    // The button-sound switch, passed on at every notification.
    std::function<void(bool on)> soundEffects;
    // Whether the narrators speak everything with the system voice.
    std::function<void(bool preferred)> systemVoice;
    // Whether the theme music may play, with the active child's theme.
    std::function<QCoro::Task<>(bool enabled, QString theme)> music;
};
