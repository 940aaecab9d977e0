#pragma once

#include <QCoro/QCoroTask>

// The system's media framework, loaded ahead of the first player.
namespace MediaFramework {

// Loads the framework and its plugin list on a worker thread and finishes
// once that is done (at once where there is nothing to load ahead). The first
// player made afterwards no longer holds the UI thread while the framework
// starts: about a quarter of a second, and a second or more on a fresh home
// while the plugin list is built. Never throws; a framework that cannot be
// loaded here is left to the first player to report.
QCoro::Task<> warmUp();

}  // namespace MediaFramework
