// How the application answers once its first frame is up, on a second start
// (a signed-in family with books, as a child finds it the next day), paired
// launch by launch with the bare Qt window (bench_bare_window) where the bare
// window has the same thing to show:
//
//   - the longest wait of the UI thread in the 3 s after the first frame, and
//     the time it was blocked in all;
//   - a tap on the home's shelf button at the first frame, and on a settled
//     home (5 s later): the time to the shelf's first frame;
//   - resident memory 6 s after the launch, and after rounds of home → shelf
//     → reader;
//   - the page turn's frame rate against a full-window repaint loop on the
//     same frame clock, in the same run;
//   - the time from a tap on a shelf book to the first frame of its cover.
//
// The launches measure themselves through PELLORIA_PROBE: the application runs
// as bench_probe, the shipped start with the probes of probe/bench_probe.h
// added; memory is the kernel's count of the process's resident pages. Each
// launch gets a fresh runtime folder, so any speech service starts anew, as
// after a log-in. Needs a display (DISPLAY or QT_QPA_PLATFORM).
//
//     build/bench/bench_response [runs] [rounds] [application]
//
// With 0 rounds only the second start's figures are taken (stalls, taps and
// memory at 6 s), without the rounds, the page turn and the cover.
#include "support/bench_figures.h"
#include "support/bench_launch.h"

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Outcome
{
    std::map<std::string, double> figures;  // "name value" lines of the probe
    double rssMiB = 0;                      // at the asked moment, 0 when not asked
};

struct ProbeLaunch
{
    QString program;
    QString home;
    QString probe;
    // Memory is read this long after the launch, or once this line is seen.
    int rssAtMs = -1;
    std::string rssAfterLine;
    // The launch is ended once these lines are in (and memory read), or at the time limit.
    std::vector<std::string> until;
    int limitMs = 60000;
};

std::optional<Outcome> run(const ProbeLaunch &spec)
{
    Bench::Launch launch({.program = spec.program,
                          .home = spec.home,
                          .variables = {{"PELLORIA_PROBE", spec.probe.toUtf8()}, {"PELLORIA_REPORT_FIRST_FRAME", {}}}});
    if (!launch.started())
        return std::nullopt;
    Outcome outcome;
    bool rssRead = spec.rssAtMs < 0 && spec.rssAfterLine.empty();
    auto done = [&] {
        return rssRead && std::all_of(spec.until.begin(), spec.until.end(), [&](const std::string &name) {
                   return outcome.figures.count(name) > 0;
               });
    };
    std::string line;
    while (!done() && launch.elapsedMs() < spec.limitMs) {
        int waitMs = 50;
        if (spec.rssAtMs >= 0 && !rssRead)
            waitMs = std::clamp(int(spec.rssAtMs - launch.elapsedMs()), 0, 50);
        const Bench::Launch::Read read = launch.readLine(line, waitMs);
        if (read == Bench::Launch::Read::line) {
            if (line.rfind("probe-failed", 0) == 0)
                std::fprintf(stderr, "%s (%s): %s\n", qPrintable(spec.program), qPrintable(spec.probe), line.c_str());
            const size_t space = line.find(' ');
            outcome.figures[line.substr(0, space)] = space == std::string::npos ? 1.0
                                                                                : std::atof(line.c_str() + space + 1);
            if (!rssRead && !spec.rssAfterLine.empty() && line.rfind(spec.rssAfterLine, 0) == 0) {
                outcome.rssMiB = launch.residentMiB();
                rssRead = true;
            }
        }
        if (!rssRead && spec.rssAtMs >= 0 && launch.elapsedMs() >= spec.rssAtMs) {
            outcome.rssMiB = launch.residentMiB();
            rssRead = true;
        }
        if (read == Bench::Launch::Read::ended)
            break;
    }
    launch.finish(true);
    for (const std::string &name : spec.until) {
        if (!outcome.figures.count(name)) {
            std::fprintf(stderr, "%s (%s) gave no %s\n", qPrintable(spec.program), qPrintable(spec.probe),
                         name.c_str());
            return std::nullopt;
        }
    }
    return outcome;
}

void row(const char *name, const std::vector<double> &values, const char *unit, int decimals = 1)
{
    Bench::row(name, values, unit, decimals, 44);
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 200;
    const QString app = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PELLORIA_APP_PATH);
    const QString bare = QStringLiteral(PELLORIA_BARE_WINDOW_PATH);

    // The home of a second start: signed in, a child, books with pictures.
    QTemporaryDir home;
    if (!home.isValid()
        || !run({.program = app, .home = home.path(), .probe = QStringLiteral("prepare"), .until = {"prepared"}}))
        return 1;
    QTemporaryDir bareHome;
    std::printf("load average before: %s\n", Bench::loadAverage().c_str());

    std::vector<double> stallApp, stallBare, blockedApp, blockedBare, rssApp, rssBare, rssRatio;
    std::vector<double> tapFirstApp, tapFirstBare, tapSettledApp, tapSettledBare, tapRatio;
    // One warm-up launch of each (their files into the page cache), then the pairs.
    for (int i = -1; i < runs; ++i) {
        const auto a = run({.program = app,
                            .home = home.path(),
                            .probe = QStringLiteral("stalls"),
                            .rssAtMs = 6000,
                            .until = {"stall-longest", "stall-blocked"}});
        const auto b = run({.program = bare,
                            .home = bareHome.path(),
                            .probe = QStringLiteral("stalls"),
                            .rssAtMs = 6000,
                            .until = {"stall-longest", "stall-blocked"}});
        const auto ta = run(
            {.program = app, .home = home.path(), .probe = QStringLiteral("tap=0"), .until = {"tap-answer"}});
        const auto tb = run(
            {.program = bare, .home = bareHome.path(), .probe = QStringLiteral("tap=0"), .until = {"tap-answer"}});
        const auto sa = run(
            {.program = app, .home = home.path(), .probe = QStringLiteral("tap=5000"), .until = {"tap-answer"}});
        const auto sb = run(
            {.program = bare, .home = bareHome.path(), .probe = QStringLiteral("tap=5000"), .until = {"tap-answer"}});
        if (!a || !b || !ta || !tb || !sa || !sb)
            return 1;
        if (i < 0)
            continue;
        stallApp.push_back(a->figures.at("stall-longest"));
        stallBare.push_back(b->figures.at("stall-longest"));
        blockedApp.push_back(a->figures.at("stall-blocked"));
        blockedBare.push_back(b->figures.at("stall-blocked"));
        rssApp.push_back(a->rssMiB);
        rssBare.push_back(b->rssMiB);
        rssRatio.push_back(a->rssMiB / b->rssMiB);
        tapFirstApp.push_back(ta->figures.at("tap-answer"));
        tapFirstBare.push_back(tb->figures.at("tap-answer"));
        tapSettledApp.push_back(sa->figures.at("tap-answer"));
        tapSettledBare.push_back(sb->figures.at("tap-answer"));
        tapRatio.push_back(ta->figures.at("tap-answer") / sa->figures.at("tap-answer"));
    }

    std::vector<double> roundsRss, roundsRatio, roundsShadows;
    if (rounds > 0) {
        const auto r = run({.program = app,
                            .home = home.path(),
                            .probe = QStringLiteral("rounds=%1").arg(rounds),
                            .rssAfterLine = "rounds-done",
                            .until = {"rounds-done"},
                            .limitMs = 20 * 60000});
        if (!r)
            return 1;
        roundsRss.push_back(r->rssMiB);
        if (r->figures.count("rounds-shadow-cache-kib"))
            roundsShadows.push_back(r->figures.at("rounds-shadow-cache-kib") / 1024.0);
        roundsRatio.push_back(r->rssMiB / Bench::median(rssBare));
    }

    std::vector<double> turnFps, loopFps, turnRatio, turnCpu, cover;
    for (int i = 0; rounds > 0 && i < runs; ++i) {
        const auto t = run({.program = app,
                            .home = home.path(),
                            .probe = QStringLiteral("turns=8"),
                            .until = {"turn-fps", "loop-fps"}});
        const auto c = run(
            {.program = app, .home = home.path(), .probe = QStringLiteral("cover"), .until = {"cover-first-frame"}});
        if (!t || !c)
            return 1;
        turnFps.push_back(t->figures.at("turn-fps"));
        loopFps.push_back(t->figures.at("loop-fps"));
        turnRatio.push_back(t->figures.at("turn-fps") / t->figures.at("loop-fps"));
        if (t->figures.count("turn-frame-cpu-ms"))
            turnCpu.push_back(t->figures.at("turn-frame-cpu-ms"));
        cover.push_back(c->figures.at("cover-first-frame"));
    }

    std::printf("second start, %d pairs (load average after: %s)\n", runs, Bench::loadAverage().c_str());
    row("application: longest UI stall, 3 s after first frame", stallApp, "ms ");
    row("bare window: longest UI stall", stallBare, "ms ");
    row("application: blocked in those 3 s", blockedApp, "ms ");
    row("bare window: blocked in those 3 s", blockedBare, "ms ");
    row("application: tap at first frame -> shelf", tapFirstApp, "ms ");
    row("bare window: tap at first frame -> page", tapFirstBare, "ms ");
    row("application: tap on settled home -> shelf", tapSettledApp, "ms ");
    row("bare window: tap when settled -> page", tapSettledBare, "ms ");
    row("tap at first frame / settled (application)", tapRatio, "x  ", 2);
    row("application: memory 6 s after launch", rssApp, "MiB");
    row("bare window: memory 6 s after launch", rssBare, "MiB");
    row("memory 6 s, application / bare", rssRatio, "x  ", 2);
    if (rounds > 0)
        std::printf("  %d rounds home -> shelf -> reader:\n", rounds);
    row("application: memory after the rounds", roundsRss, "MiB");
    row("memory after rounds / bare at 6 s", roundsRatio, "x  ", 2);
    row("shadow cache after the rounds", roundsShadows, "MiB");
    row("page turn", turnFps, "fps");
    row("full-window repaint loop", loopFps, "fps");
    row("page turn / repaint loop", turnRatio, "x  ", 2);
    row("page turn: UI thread's time a frame", turnCpu, "ms ");
    row("tap on a shelf book -> cover's first frame", cover, "ms ");
    std::printf("  targets: stall <= 50 ms; tap at first frame <= 1.3x settled; memory <= 1.8x (rounds <= 3x);\n"
                "           page turn >= 0.9x the loop; cover <= 100 ms\n");
    return 0;
}
