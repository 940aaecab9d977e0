// Cold start as a user sees it: the time from launching the application to
// its first frame with content on screen, and the whole process's peak
// memory, paired run by run with a bare Qt Widgets window showing one Chinese
// label (bench_bare_window), both started the same way.
//
// Every launch gets a fresh home and a fresh runtime folder, so nothing of an
// earlier run helps: no caches, no running speech service. A launch prints
// "first-frame" once its first frame is painted (PELLORIA_REPORT_FIRST_FRAME;
// the application runs as bench_probe, the shipped start with the
// measurements of probe/bench_probe.h) and then quits; the peak memory is the
// kernel's account of the finished process (like /usr/bin/time -v). Needs a
// display (DISPLAY or QT_QPA_PLATFORM) and, for sound, the user's sound
// server, which is passed on.
//
//     build/bench/bench_startup [runs] [application] [bare window]
#include "support/bench_figures.h"
#include "support/bench_launch.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kStartupLimitMs = 60000;

struct StartupLaunch
{
    double firstFrameMs = 0;  // launch to the first frame on screen
    double peakMiB = 0;       // peak resident memory of the whole process
};

std::optional<StartupLaunch> startupOnce(const QString &program)
{
    Bench::Launch launch({.program = program, .variables = {{"PELLORIA_REPORT_FIRST_FRAME", "quit"}}});
    if (!launch.started())
        return std::nullopt;
    std::optional<double> firstFrameMs;
    std::string line;
    // It quits by itself once its first frame is up.
    while (launch.elapsedMs() < kStartupLimitMs) {
        const Bench::Launch::Read read = launch.readLine(line, kStartupLimitMs);
        if (read != Bench::Launch::Read::line)
            break;
        if (!firstFrameMs && line == "first-frame")
            firstFrameMs = launch.elapsedMs();
    }
    const double peakMiB = launch.finish(true);
    if (!firstFrameMs) {
        std::fprintf(stderr, "%s showed no first frame\n", qPrintable(program));
        return std::nullopt;
    }
    return StartupLaunch{*firstFrameMs, peakMiB};
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(PELLORIA_APP_PATH);
    const QString bare = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PELLORIA_BARE_WINDOW_PATH);

    const std::string before = Bench::loadAverage();
    // One warm-up pair (the programs' own files into the page cache), then
    // the counted pairs, application and bare window in turn.
    std::vector<double> appMs, bareMs, ratioMs, appMiB, bareMiB, ratioMiB;
    for (int i = -1; i < runs; ++i) {
        const std::optional<StartupLaunch> a = startupOnce(app);
        const std::optional<StartupLaunch> b = startupOnce(bare);
        if (!a || !b)
            return 1;
        if (i < 0)
            continue;
        appMs.push_back(a->firstFrameMs);
        bareMs.push_back(b->firstFrameMs);
        ratioMs.push_back(a->firstFrameMs / b->firstFrameMs);
        appMiB.push_back(a->peakMiB);
        bareMiB.push_back(b->peakMiB);
        ratioMiB.push_back(a->peakMiB / b->peakMiB);
    }
    std::printf("cold start, fresh home each launch, %d pairs; load before: %s, after: %s\n", runs, before.c_str(),
                Bench::loadAverage().c_str());
    Bench::row("application: first frame", appMs, "ms ");
    Bench::row("bare window: first frame", bareMs, "ms ");
    Bench::row("first frame, application / bare", ratioMs, "x  ", 2);
    Bench::row("application: peak memory", appMiB, "MiB");
    Bench::row("bare window: peak memory", bareMiB, "MiB");
    Bench::row("peak memory, application / bare", ratioMiB, "x  ", 2);
    std::printf("  targets: first frame <= 1.5x, peak memory <= 2x the bare window\n");
    return 0;
}
