#pragma once

#include <functional>

class QWidget;

// Called with the main window once this process holds the data folder, just
// before the library starts in the window.
using HostStartHook = std::function<void(QWidget *window)>;

// The whole run of the application: the allocator's settings, the
// QApplication, the one-copy-per-user check (a second launch brings the first
// one's window forward and ends), the main window, the library started in it
// (or the page that says the data folder cannot be written), the event loop
// and the way out. Returns the process's exit code.
int hostMain(int argc, char *argv[], const HostStartHook &beforeStart = {});
