#pragma once

#include "config/release_config.h"

#include <QCoro/QCoroTask>

class Api;
class AppState;
class QWidget;

// Sets the application's palette and font, and starts, on worker threads,
// what the first frame needs and takes long to get (the bundled display face,
// the session bus the window's accessibility bridge connects to), so that it
// overlaps the making and showing of the host's window. The host calls
// it once its QApplication exists, before it makes its window; appMain works
// without it, only later.
void appPrepare();

// The library's entry: starts the application inside the host's window.
// The host has created the QApplication and registered the platform plugins.
QCoro::Task<> appMain(QWidget *window);
// appMain once the release configuration is read: everything after it, with
// that configuration (a test gives one with a backend of its own).
QCoro::Task<> appStart(QWidget *window, ReleaseConfig config);

// What the application does as it quits (aboutToQuit), while its objects
// still stand: the requests and downloads still waiting are given up (what
// awaits them runs to its end now), the live channel closes, and the last
// save lands. A request left running until its client is destroyed with the
// application would leave its task and the client's part of it behind.
// Either may be null.
void appQuit(AppState *state, Api *api);
