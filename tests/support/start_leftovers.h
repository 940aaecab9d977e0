#pragma once

#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"

#include <QCoreApplication>

// A test that runs the application's start (appMain, appStart) holds one of
// these for its length, made before the start and after its fake platform.
// The process-wide voice and effects begin fresh, and go again at the end;
// what the start gave to the application object (the state, then the API),
// as a running program does, goes before the fake platform it writes to.
class StartLeftovers
{
public:
    StartLeftovers() { resetSounds(); }
    ~StartLeftovers()
    {
        resetSounds();
        QObject *application = QCoreApplication::instance();
        qDeleteAll(application->findChildren<AppState *>(Qt::FindDirectChildrenOnly));
        qDeleteAll(application->findChildren<Api *>(Qt::FindDirectChildrenOnly));
    }
    StartLeftovers(const StartLeftovers &) = delete;
    StartLeftovers &operator=(const StartLeftovers &) = delete;

private:
    static void resetSounds()
    {
        DeviceVoice::resetForTesting();
        Sfx::resetForTesting();
    }
};
