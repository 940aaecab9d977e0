#pragma once

class QWidget;

// The measurements the benchmarks in bench/ take of the application. They run
// in bench_probe, the application started the same way as the shipped
// executable (hostMain) with these measurements added; the shipped executable
// holds none of them.
//
// With PELLORIA_REPORT_FIRST_FRAME set, "first-frame" is printed once the first
// frame with content is on screen; with the value "quit" the application then
// quits (bench_startup).
//
// With PELLORIA_PROBE naming a probe, the probe watches the window's first
// frame with content and then does one thing, printing "name value" lines on
// standard output:
//
//   prepare      signs in (demonstration mode), adds a child and some picture
//                books, saves and quits: the home of a second start
//   stalls       the longest wait of the UI thread in the 3 s after the first
//                frame ("stall-longest", "stall-blocked", ms)
//   tap=MS       taps the home's shelf button MS ms after the first frame
//                and times the shelf's first frame ("tap-answer", ms)
//   rounds=N     goes home → shelf → reader N times ("rounds-done")
//   turns=N      turns a reader's page N times, then runs a full-window
//                repaint loop ("turn-fps", "loop-fps")
//   cover        taps a book on the shelf and times the first frame of its
//                cover ("cover-first-frame", ms)
//
// Every line is flushed at once; the benchmark reads the process's memory
// itself and ends it. With PELLORIA_PROBE_TRACE set as well, each frame's
// time and what it repainted (from the first frame on) and, under "stalls",
// each late wait of the UI thread are listed on standard error. With
// PELLORIA_PROBE_SHOT=file.png the first frame with content is saved as the
// screen shows it.
namespace BenchProbe {

void startIfAsked(QWidget *window);

}  // namespace BenchProbe
