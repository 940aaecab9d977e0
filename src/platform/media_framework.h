#pragma once

#include <QCoro/QCoroTask>

// The system's media framework, loaded ahead of the first player.
namespace MediaFramework {

// Loads the framework and its plugin list on a worker thread and finishes
// once that is done (at once where there is nothing to load ahead). The first
// media player made afterwards no longer holds the UI thread while the
// framework starts: about a quarter of a second, and a second or more on a
// fresh home while the plugin list is built. Clip players (the interface
// effects, the theme music) do not need it. Done once per process: later
// calls wait for the same load. Never throws; a framework that cannot be
// loaded here is left to the first player to report. UI thread.
QCoro::Task<> warmUp();

// Loads only the library of the sound and voice classes on a worker thread,
// once per process, so that the first clip player or system voice made on the
// UI thread finds it loaded. UI thread.
QCoro::Task<> loadModule();

// Readies the framework on the calling thread, once per process; a thread
// that comes while another readies it waits for that. Every media player and
// decoder is made after it: the framework is then never started from two
// threads at once, and is set up as the application needs it. Any thread.
void ready();

// Whether warmUp() has been asked for (tests).
[[nodiscard]] bool warmUpStarted();

}  // namespace MediaFramework
