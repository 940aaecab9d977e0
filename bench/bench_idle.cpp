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

#include "idle_screens.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

std::vector<std::string> childEnvironment(const QString &home, int seconds)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME"
            || name == "XDG_CACHE_HOME" || name == "XDG_STATE_HOME" || name == "PELLORIA_IDLE_SECONDS")
            continue;
        env.push_back(text);
    }
    env.push_back("HOME=" + home.toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + home.toStdString());
    env.push_back("PELLORIA_IDLE_SECONDS=" + std::to_string(seconds));
    return env;
}

// Runs a program with a fresh home and reads its "idle ..." line.
std::optional<Idle> measure(const std::vector<std::string> &args, int seconds)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    const std::vector<std::string> env = childEnvironment(home.path(), seconds);
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return std::nullopt;
    }
    std::string seen;
    char buffer[4096];
    const int limitMs = kSettleLimitMs + IdleReport::kWarmUpMs + 1000 * seconds + 30000;
    for (;;) {
        pollfd wait{out[0], POLLIN, 0};
        if (::poll(&wait, 1, limitMs) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Idle idle;
    const size_t at = seen.find("idle ");
    if (at == std::string::npos
        || std::sscanf(seen.c_str() + at, "idle %lf %lf %lf", &idle.cpuPercent, &idle.repaintsPerSecond,
                       &idle.pixelsPerSecond)
               != 3) {
        std::fprintf(stderr, "%s reported nothing\n", argv[0]);
        return std::nullopt;
    }
    return idle;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().trimmed().toStdString();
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

    const std::string self = argv[0];
    const std::string bare = PELLORIA_BARE_WINDOW_PATH;
    std::printf("idle screens, %d s each after settling and %d ms of warm-up, %s, %d runs; load before: %s\n", seconds,
                IdleReport::kWarmUpMs, size.c_str(), runs, loadAverage().c_str());
    std::printf("  %-18s %9s %9s %12s   %9s %9s   %s\n", "screen", "cpu %", "repaint/s", "pixels/s", "bare cpu %",
                "bare rp/s", "cpu % of the runs");
    for (const QString &name : screens) {
        std::vector<double> cpu, repaints, pixels, bareCpu, bareRepaints;
        for (int run = 0; run < runs; ++run) {
            const std::optional<Idle> a = measure({self, "--screen", name.toStdString(), "--seconds",
                                                   std::to_string(seconds), "--size", size},
                                                  seconds);
            const std::optional<Idle> b = measure({bare}, seconds);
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
        std::printf("  %-18s %9.2f %9.1f %12.0f   %9.2f %9.1f   %s\n", qPrintable(name), median(cpu), median(repaints),
                    median(pixels), median(bareCpu), median(bareRepaints), each.c_str());
        std::fflush(stdout);
    }
    std::printf("  load after: %s\n", loadAverage().c_str());
    std::printf("  targets: <= 3 %% of one core idle; <= 8 %% with the screen's own ambient motion\n");
    return 0;
}
