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
// The launches measure themselves through PELLORIA_PROBE (host/bench_probe.h);
// memory is the kernel's count of the process's resident pages. Each launch
// gets a fresh runtime folder, so any speech service starts anew, as after a
// log-in. Needs a display (DISPLAY or QT_QPA_PLATFORM).
//
//     build/bench/bench_response [runs] [rounds]
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

struct Outcome
{
    std::map<std::string, double> figures;  // "name value" lines of the probe
    double rssMiB = 0;                      // at the asked moment, 0 when not asked
};

struct Launch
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

std::vector<std::string> responseEnvironment(const QString &home, const QString &runtime, const QString &probe)
{
    std::vector<std::string> env;
    const QByteArray userRuntime = qgetenv("XDG_RUNTIME_DIR");
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME"
            || name == "XDG_CACHE_HOME" || name == "XDG_STATE_HOME" || name == "PELLORIA_REPORT_FIRST_FRAME"
            || name == "PELLORIA_PROBE")
            continue;
        env.push_back(text);
    }
    env.push_back("HOME=" + home.toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.toStdString());
    env.push_back("PELLORIA_PROBE=" + probe.toStdString());
    const QString pulse = QString::fromLocal8Bit(userRuntime) + QStringLiteral("/pulse/native");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && !userRuntime.isEmpty() && QFile::exists(pulse))
        env.push_back("PULSE_SERVER=unix:" + pulse.toStdString());
    return env;
}

double residentMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void endSpeech(const QString &runtime)
{
    QFile pidFile(runtime + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLong());
    if (pid > 1)
        ::kill(pid, SIGKILL);
}

std::optional<Outcome> run(const Launch &launch)
{
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return std::nullopt;
    const std::vector<std::string> env = responseEnvironment(launch.home, runtime.path(), launch.probe);
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string path = launch.program.toStdString();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(spawned));
        return std::nullopt;
    }

    Outcome outcome;
    std::string pending;
    bool rssRead = launch.rssAtMs < 0 && launch.rssAfterLine.empty();
    bool ended = false;
    auto elapsedMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    auto done = [&] {
        if (!rssRead)
            return false;
        return std::all_of(launch.until.begin(), launch.until.end(),
                           [&](const std::string &name) { return outcome.figures.count(name) > 0; });
    };
    while (!done() && elapsedMs() < launch.limitMs) {
        int waitMs = 50;
        if (launch.rssAtMs >= 0 && !rssRead)
            waitMs = std::clamp(int(launch.rssAtMs - elapsedMs()), 0, 50);
        pollfd wait{out[0], POLLIN, 0};
        const int ready = ended ? 0 : ::poll(&wait, 1, waitMs);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                ended = true;
            } else {
                pending.append(buffer, size_t(n));
                size_t eol;
                while ((eol = pending.find('\n')) != std::string::npos) {
                    const std::string line = pending.substr(0, eol);
                    pending.erase(0, eol + 1);
                    if (line.rfind("probe-failed", 0) == 0)
                        std::fprintf(stderr, "%s (%s): %s\n", path.c_str(), qPrintable(launch.probe), line.c_str());
                    const size_t space = line.find(' ');
                    outcome.figures[line.substr(0, space)] = space == std::string::npos
                                                                 ? 1.0
                                                                 : std::atof(line.c_str() + space + 1);
                    if (!rssRead && !launch.rssAfterLine.empty() && line.rfind(launch.rssAfterLine, 0) == 0) {
                        outcome.rssMiB = residentMiB(pid);
                        rssRead = true;
                    }
                }
            }
        }
        if (!rssRead && launch.rssAtMs >= 0 && elapsedMs() >= launch.rssAtMs) {
            outcome.rssMiB = residentMiB(pid);
            rssRead = true;
        }
        if (ended)
            break;
    }
    ::kill(pid, SIGKILL);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    endSpeech(runtime.path());
    for (const std::string &name : launch.until) {
        if (!outcome.figures.count(name)) {
            std::fprintf(stderr, "%s (%s) gave no %s\n", path.c_str(), qPrintable(launch.probe), name.c_str());
            return std::nullopt;
        }
    }
    return outcome;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void row(const char *name, const std::vector<double> &values, const char *unit, int decimals = 1)
{
    if (values.empty())
        return;
    std::printf("  %-44s median %8.*f %s  min %8.*f  max %8.*f\n", name, decimals, median(values), unit, decimals,
                *std::min_element(values.begin(), values.end()), decimals,
                *std::max_element(values.begin(), values.end()));
}

double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString app = QStringLiteral(PELLORIA_APP_PATH);
    const QString bare = QStringLiteral(PELLORIA_BARE_WINDOW_PATH);

    // The home of a second start: signed in, a child, books with pictures.
    QTemporaryDir home;
    if (!home.isValid()
        || !run({.program = app, .home = home.path(), .probe = QStringLiteral("prepare"), .until = {"prepared"}}))
        return 1;
    QTemporaryDir bareHome;
    std::printf("load average before: %.2f\n", loadAverage());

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

    std::vector<double> roundsRss, roundsRatio;
    {
        const auto r = run({.program = app,
                            .home = home.path(),
                            .probe = QStringLiteral("rounds=%1").arg(rounds),
                            .rssAfterLine = "rounds-done",
                            .until = {"rounds-done"},
                            .limitMs = 20 * 60000});
        if (!r)
            return 1;
        roundsRss.push_back(r->rssMiB);
        roundsRatio.push_back(r->rssMiB / median(rssBare));
    }

    std::vector<double> turnFps, loopFps, turnRatio, cover;
    for (int i = 0; i < runs; ++i) {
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
        cover.push_back(c->figures.at("cover-first-frame"));
    }

    std::printf("second start, %d pairs (load average after: %.2f)\n", runs, loadAverage());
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
    std::printf("  %d rounds home -> shelf -> reader:\n", rounds);
    row("application: memory after the rounds", roundsRss, "MiB");
    row("memory after rounds / bare at 6 s", roundsRatio, "x  ", 2);
    row("page turn", turnFps, "fps");
    row("full-window repaint loop", loopFps, "fps");
    row("page turn / repaint loop", turnRatio, "x  ", 2);
    row("tap on a shelf book -> cover's first frame", cover, "ms ");
    std::printf("  targets: stall <= 50 ms; tap at first frame <= 1.3x settled; memory <= 1.8x (rounds <= 3x);\n"
                "           page turn >= 0.9x the loop; cover <= 100 ms\n");
    return 0;
}
