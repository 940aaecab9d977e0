// Cold start as a user sees it: the time from launching the application to
// its first frame with content on screen, and the whole process's peak
// memory, paired run by run with a bare Qt Widgets window showing one Chinese
// label (bench_bare_window), both started the same way.
//
// Every launch gets a fresh home and a fresh runtime folder, so nothing of an
// earlier run helps: no caches, no running speech service. A launch prints
// "first-frame" once its first frame is painted (PELLORIA_REPORT_FIRST_FRAME)
// and then quits; the peak memory is the kernel's account of the finished
// process (like /usr/bin/time -v). Needs a display (DISPLAY or
// QT_QPA_PLATFORM) and, for sound, the user's sound server, which is passed on.
//
//     build/bench/bench_startup [runs] [application] [bare window]
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kLaunchTimeoutMs = 60000;

struct Launch
{
    double firstFrameMs = 0;  // launch to the first frame on screen
    double peakMiB = 0;       // peak resident memory of the whole process
};

std::vector<std::string> launchEnvironment(const QString &home, const QString &runtime)
{
    std::vector<std::string> env;
    const QByteArray userRuntime = qgetenv("XDG_RUNTIME_DIR");
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME"
            || name == "XDG_CACHE_HOME" || name == "XDG_STATE_HOME" || name == "PELLORIA_REPORT_FIRST_FRAME")
            continue;
        env.push_back(text);
    }
    env.push_back("HOME=" + home.toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.toStdString());
    env.push_back("PELLORIA_REPORT_FIRST_FRAME=quit");
    // The sound server keeps running for the user; only its address is passed on.
    const QString pulse = QString::fromLocal8Bit(userRuntime) + QStringLiteral("/pulse/native");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && !userRuntime.isEmpty() && QFile::exists(pulse))
        env.push_back("PULSE_SERVER=unix:" + pulse.toStdString());
    return env;
}

// A speech service that the launch started for its fresh runtime folder
// would outlive it: ended by the pid it wrote there.
void endSpeechService(const QString &runtime)
{
    QFile pidFile(runtime + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLong());
    if (pid > 1)
        ::kill(pid, SIGKILL);
}

std::optional<Launch> launchOnce(const QString &program)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    if (!home.isValid() || !runtime.isValid())
        return std::nullopt;
    const std::vector<std::string> env = launchEnvironment(home.path(), runtime.path());
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string path = program.toStdString();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(spawned));
        return std::nullopt;
    }

    std::optional<double> firstFrameMs;
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd wait{out[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, kLaunchTimeoutMs);
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (!firstFrameMs) {
            seen.append(buffer, size_t(n));
            if (seen.find("first-frame\n") != std::string::npos)
                firstFrameMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    endSpeechService(runtime.path());
    if (!firstFrameMs) {
        std::fprintf(stderr, "%s showed no first frame\n", path.c_str());
        return std::nullopt;
    }
    return Launch{*firstFrameMs, double(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Times with one decimal, ratios with two (a target of 1.5 needs them).
void row(const char *name, const std::vector<double> &values, const char *unit, int decimals = 1)
{
    std::printf("  %-34s median %8.*f %s  min %8.*f  max %8.*f\n", name, decimals, median(values), unit, decimals,
                *std::min_element(values.begin(), values.end()), decimals,
                *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(PELLORIA_APP_PATH);
    const QString bare = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PELLORIA_BARE_WINDOW_PATH);

    // One warm-up pair (the programs' own files into the page cache), then
    // the counted pairs, application and bare window in turn.
    std::vector<double> appMs, bareMs, ratioMs, appMiB, bareMiB, ratioMiB;
    for (int i = -1; i < runs; ++i) {
        const std::optional<Launch> a = launchOnce(app);
        const std::optional<Launch> b = launchOnce(bare);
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
    std::printf("cold start, fresh home each launch, %d pairs\n", runs);
    row("application: first frame", appMs, "ms ");
    row("bare window: first frame", bareMs, "ms ");
    row("first frame, application / bare", ratioMs, "x  ", 2);
    row("application: peak memory", appMiB, "MiB");
    row("bare window: peak memory", bareMiB, "MiB");
    row("peak memory, application / bare", ratioMiB, "x  ", 2);
    std::printf("  targets: first frame <= 1.5x, peak memory <= 2x the bare window\n");
    return 0;
}
