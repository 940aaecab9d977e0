#pragma once

#include "fake_audio_player.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_listen_server.h"
#include "keyboard_demo_window.h"

#include "data/api.h"

#include <memory>

class ListenScreen;

// The whole application in a real window on the fake clock, signed in
// against the fake family with listening switched on: one child "c1" 小米
// (older, so captions show), the PIN 2468, sessions of 2 stories × 3
// chapters from FakeListenServer, and fake audio players (the listen
// screen's is player()). Driven like KeyboardDemoWindow (app.key, app.tabTo).
//
//     ListenWindow w;
//     QVERIFY(w.signIn());
//     QVERIFY(w.openSession());
//     w.app.open(QStringLiteral("/child/listen"));
struct ListenWindow
{
    ListenWindow();
    ~ListenWindow();
    ListenWindow(const ListenWindow &) = delete;
    ListenWindow &operator=(const ListenWindow &) = delete;

    // Loads the state and signs the family in; false (logged) on failure.
    bool signIn();
    // Opens a listen session as the gate does; false (logged) on failure.
    bool openSession();

    [[nodiscard]] ListenScreen *screen() const;
    // The listen screen's player, once the screen is shown.
    [[nodiscard]] FakeAudioPlayer *player() const;
    // Moves the clock on in steps until done() holds (true) or limitMs has passed.
    bool advanceUntil(const std::function<bool()> &done, int limitMs = 5000, int stepMs = 50);
    // Spins until done() holds on real time (loopback replies), settling the
    // fake clock's due timers; false after timeoutMs.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

    FakeFamilyBackend family;
    FakeFamilyControls controls{family};
    FakeListenServer listening{family};
    std::unique_ptr<Api> api;
    KeyboardDemoWindow app;
    FakeAudioPlayerFactory *players = nullptr;
};
