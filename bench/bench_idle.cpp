// What the main screens cost while nobody touches them: each screen is
// opened in a real window (the whole root widget, demonstration mode, the
// state that screen needs), left to settle, then watched for a fixed time:
// the process's processor time (% of one core), the window's repaints a
// second and the pixels they repainted a second. Each screen runs in a
// process of its own with a fresh home, paired run by run with the bare Qt
// window (bench_bare_window) idling the same way. Needs a display.
//
//     build/bench/bench_idle [runs] [seconds] [WxH] [screen...]
//
// A screen's own process is this program again: bench_idle --screen <name>
// --seconds <n> --size <WxH>.
#include "idle_report.h"
#include "support/bench_figures.h"
#include "support/bench_launch.h"

#include "idle_screens.h"

#include <QApplication>
#include <QByteArray>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kSettleLimitMs = 60000;
constexpr int kSettlePollMs = 50;

struct Idle
{
    double cpuPercent = 0;
    double repaintsPerSecond = 0;
    double pixelsPerSecond = 0;
};

// ---- one screen, in this process

int runScreen(const QString &name, int seconds, QSize size, int argc, char **argv)
{
    QApplication app(argc, argv);
    IdleScreenApp screen(name);
    screen.show(size);
    IdleReport report(screen.window());
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        waited += kSettlePollMs;
        if (!screen.settled()) {
            if (waited > kSettleLimitMs) {
                std::fprintf(stderr, "%s never settled\n", qPrintable(name));
                QCoreApplication::exit(1);
            }
            return;
        }
        poll.stop();
        QTimer::singleShot(IdleReport::kWarmUpMs, &report, [&report] { report.start(); });
        QTimer::singleShot(IdleReport::kWarmUpMs + 1000 * seconds, &report, [&report] {
            report.finish();
            QCoreApplication::quit();
        });
    });
    poll.start(kSettlePollMs);
    return app.exec();
}

// ---- the pairs, from the parent process

// Runs a program with a fresh home and reads its "idle ..." line.
std::optional<Idle> measure(const QString &program, const QStringList &arguments, int seconds)
{
    Bench::Launch launch({.program = program,
                          .arguments = arguments,
                          .runtimeInHome = true,
                          .soundServer = false,
                          .variables = {{"PELLORIA_IDLE_SECONDS", QByteArray::number(seconds)}}});
    if (!launch.started())
        return std::nullopt;
    const double limitMs = kSettleLimitMs + IdleReport::kWarmUpMs + 1000 * seconds + 30000;
    std::optional<Idle> idle;
    std::string line;
    // It quits by itself once it has reported.
    while (launch.elapsedMs() < limitMs) {
        const Bench::Launch::Read read = launch.readLine(line, int(limitMs - launch.elapsedMs()));
        if (read != Bench::Launch::Read::line)
            break;
        Idle seen;
        if (!idle
            && std::sscanf(line.c_str(), "idle %lf %lf %lf", &seen.cpuPercent, &seen.repaintsPerSecond,
                           &seen.pixelsPerSecond)
                   == 3)
            idle = seen;
    }
    launch.finish(true);
    if (!idle)
        std::fprintf(stderr, "%s reported nothing\n", qPrintable(program));
    return idle;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--screen") == 0) {
        const QString name = QString::fromLocal8Bit(argv[2]);
        const int seconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;
        QSize size(1440, 900);
        if (argc > 6)
            std::sscanf(argv[6], "%dx%d", &size.rwidth(), &size.rheight());
        return runScreen(name, seconds, size, 1, argv);
    }

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::string size = argc > 3 ? argv[3] : "1440x900";
    QStringList screens;
    for (int i = 4; i < argc; ++i)
        screens << QString::fromLocal8Bit(argv[i]);
    if (screens.isEmpty())
        screens = IdleScreenApp::names();

    const QString self = QString::fromLocal8Bit(argv[0]);
    const QString bare = QStringLiteral(PELLORIA_BARE_WINDOW_PATH);
    std::printf("idle screens, %d s each after settling and %d ms of warm-up, %s, %d runs; load before: %s\n", seconds,
                IdleReport::kWarmUpMs, size.c_str(), runs, Bench::loadAverage().c_str());
    std::printf("  %-18s %9s %9s %12s   %9s %9s   %s\n", "screen", "cpu %", "repaint/s", "pixels/s", "bare cpu %",
                "bare rp/s", "cpu % of the runs");
    for (const QString &name : screens) {
        std::vector<double> cpu, repaints, pixels, bareCpu, bareRepaints;
        for (int run = 0; run < runs; ++run) {
            const std::optional<Idle> a = measure(self,
                                                  {QStringLiteral("--screen"), name, QStringLiteral("--seconds"),
                                                   QString::number(seconds), QStringLiteral("--size"),
                                                   QString::fromStdString(size)},
                                                  seconds);
            const std::optional<Idle> b = measure(bare, {}, seconds);
            if (!a || !b)
                return 1;
            cpu.push_back(a->cpuPercent);
            repaints.push_back(a->repaintsPerSecond);
            pixels.push_back(a->pixelsPerSecond);
            bareCpu.push_back(b->cpuPercent);
            bareRepaints.push_back(b->repaintsPerSecond);
        }
        std::string each;
        for (double v : cpu)
            each += (each.empty() ? "" : " ") + std::to_string(int(v * 10 + 0.5) / 10) + "."
                    + std::to_string(int(v * 10 + 0.5) % 10);
        std::printf("  %-18s %9.2f %9.1f %12.0f   %9.2f %9.1f   %s\n", qPrintable(name), Bench::median(cpu),
                    Bench::median(repaints), Bench::median(pixels), Bench::median(bareCpu), Bench::median(bareRepaints),
                    each.c_str());
        std::fflush(stdout);
    }
    std::printf("  load after: %s\n", Bench::loadAverage().c_str());
    std::printf("  targets: <= 3 %% of one core idle; <= 8 %% with the screen's own ambient motion\n");
    return 0;
}
