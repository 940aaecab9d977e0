#pragma once

#include "config/release_config.h"
#include "data/api.h"
#include "data/app_state.h"

#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_platform.h"

#include <QDateTime>

#include <memory>

// An application on a fake backend for one test: the fake clock (installed
// as the project clock while the fixture lives), fake platform plugins, the
// fake family backend with the parent's side (PIN, usage, devices, live
// channel), a REST client on it and the application state. Make one per test
// function (in init(), or as a local); it takes everything down in order.
//
//     AppFixture app;                              // loaded nothing yet
//     app.family->addChild("c1", "小米", "older");
//     QVERIFY(app.signIn());                       // load + sign-in by code
//     app.state->…; app.family->server().requestsTo("GET", "/me");
//
//     AppFixture demo({.demonstration = true});    // no backend, no client
//     QVERIFY(demo.load());
//
//     AppFixture family({.signedIn = true});       // one child "c1" 小米, signed in
//     AppFixture tablet({.sameFamilyAs = &family}); // its second device
//     QVERIFY(family.restart());                   // the application starts again
struct AppFixture
{
    struct Options
    {
        QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
        // No backend and no REST client: the state runs in demonstration mode.
        bool demonstration = false;
        // Adds the child "c1" (小米, older) on the server, loads and signs in.
        bool signedIn = false;
        ReleaseConfig config = ReleaseConfig::defaults();
        // The network is down: the REST client points where nothing listens,
        // and there is no backend.
        bool unreachable = false;
        // Another device of that fixture's family, on its clock and backend,
        // with preferences, keychain, REST client and state of its own (and
        // no clock, family or controls here). Make it after that fixture and
        // let it go first.
        AppFixture *sameFamilyAs = nullptr;
    };

    AppFixture();
    explicit AppFixture(Options options);
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    // Loads the state; false (with the reason logged) when it failed.
    bool load();
    // Loads the state when needed, then signs the family in with its phone
    // and text-message code and lets the live channel's hello and the reload
    // it starts pass; false (with the reason logged) when signing in failed.
    bool signIn();
    // The application starting again on this device: the state goes and a
    // new one on the same clock, platform and REST client loads; false (with
    // the reason logged) when loading failed.
    bool restart();

    // None on a second device (the first one's runs it).
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<FakePlatform> platform;
    // None in demonstration mode, while the network is down and on a second
    // device.
    std::unique_ptr<FakeFamilyBackend> family;
    std::unique_ptr<FakeFamilyControls> controls;
    // None in demonstration mode.
    std::unique_ptr<Api> api;
    std::unique_ptr<AppState> state;

private:
    // The backend this application talks to: its own or the first device's.
    [[nodiscard]] FakeFamilyBackend *backend() const;

    ReleaseConfig m_config;
    AppFixture *m_first = nullptr;
    bool m_loaded = false;
};
