#pragma once

#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "config/release_config.h"
#include "data/app_state.h"
#include "ui/semantics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include <functional>
#include <memory>

// The whole application in demonstration mode on the fake clock, driven as
// the end-to-end tests drive it: signed in with a PIN and one child, opened
// at a location, time moved on in steps, controls pressed by their
// accessible names.
//
//     DemoWindow app(QStringLiteral("2580"));
//     app.open(QStringLiteral("/child/home"));
//     QVERIFY(app.press(QStringLiteral("家长入口")));
struct DemoWindow
{
    // beforeLoad: changes the platform before the state loads (another
    // preferences store, say).
    explicit DemoWindow(const QString &pin, AgeBucket age = AgeBucket::older,
                        const std::function<void(FakePlatform &)> &beforeLoad = {})
        : state(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
    {
        if (beforeLoad)
            beforeLoad(platform);
        expectOk(runTask(state->load()));
        expectOk(runTask(state->login(QStringLiteral("13800000000"))));
        expectOk(runTask(state->setupPin(pin)));
        state->addChild(QStringLiteral("小米"), age, QStringLiteral("🐰"));
    }
    ~DemoWindow()
    {
        root.reset();
        state.reset();
    }
    DemoWindow(const DemoWindow &) = delete;
    DemoWindow &operator=(const DemoWindow &) = delete;

    static void expectOk(const TaskOutcome &outcome)
    {
        if (!outcome.ok())
            qWarning() << outcome.describe();
    }

    void open(const QString &location)
    {
        root = std::make_unique<VellowenApp>(bindAppState(state.get()), location);
        root->resize(1280, 800);
        root->show();
        settle();
    }
    // Delivers posted work (builds post the builds of the parts they make).
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            clock.flush();
            QCoreApplication::processEvents();
        }
    }
    // Moves the clock on in steps until done() holds (at most limitMs).
    bool advanceUntil(const std::function<bool()> &done, int limitMs = 60000, int stepMs = 100)
    {
        for (int t = 0; t <= limitMs; t += stepMs) {
            if (done())
                return true;
            clock.advance(stepMs);
            settle();
        }
        return done();
    }
    [[nodiscard]] QString path() const { return root->router()->currentPath(); }
    // Waits (at most 5 s of the clock) for the location.
    bool at(const QString &location)
    {
        return advanceUntil([&] { return path() == location; }, 5000, 50);
    }
    template<class S>
    [[nodiscard]] S *screen() const
    {
        return qobject_cast<S *>(root->router()->currentScreen());
    }
    // Presses the control a person would, through its accessible name; a page
    // just navigated to may still be coming in, so it is waited for (2 s).
    bool press(const QString &label)
    {
        QWidget *control = nullptr;
        advanceUntil([&] { return (control = Semantics::find(root.get(), label)) != nullptr; }, 2000, 50);
        if (!control) {
            QStringList seen;
            for (QWidget *w : root->findChildren<QWidget *>()) {
                if (const Semantics::Props *node = Semantics::of(w); node && w->isVisible())
                    seen << node->label;
            }
            qWarning() << "no control" << label << "on" << path() << "among" << seen;
            return false;
        }
        const bool pressed = Semantics::activate(control);
        settle();
        return pressed;
    }

    FakeClock clock;
    FakePlatform platform;
    std::unique_ptr<AppState> state;
    std::unique_ptr<VellowenApp> root;
};
