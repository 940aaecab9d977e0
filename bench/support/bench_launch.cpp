/*
 * Runs a program as a child process with its own environment and a pipe on its standard output.
 * The constructor prepares folders, environment and pipe before spawning; if it returns early,
 * m_pid stays 0 and started() is false. readLine then takes whole lines out of m_pending, refilled
 * from the pipe. finish reaps the child once and keeps its peak memory, so the destructor can call
 * it again without harm.
 */
#include "bench_launch.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The folders a desktop session points a program to: replaced by the launch's own.
constexpr const char *kLaunchFolderVariables[] = {"HOME",          "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                                                  "XDG_DATA_HOME", "XDG_CACHE_HOME",  "XDG_STATE_HOME"};

std::vector<std::string> launchEnvironment(const Bench::LaunchSpec &spec, const QString &home, const QString &runtime)
{
    // An inherited variable is dropped when it is set again further down; otherwise its name would
    // appear twice in the block.
    auto dropped = [&spec](const std::string &name) {
        for (const char *folder : kLaunchFolderVariables) {
            if (name == folder)
                return true;
        }
        return std::any_of(spec.variables.begin(), spec.variables.end(),
                           [&name](const auto &variable) { return name == variable.first.toStdString(); });
    };
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (!dropped(text.substr(0, text.find('='))))
            env.push_back(text);
    }
    env.push_back("HOME=" + home.toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.toStdString());
    for (const auto &[name, value] : spec.variables)
        env.push_back(name.toStdString() + "=" + value.toStdString());
    // The sound server keeps running for the user; only its address is passed on.
    const QByteArray userRuntime = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv reads the benchmark's own environment, not env, so this is still the user's runtime
    // folder.
    const QString pulse = QString::fromLocal8Bit(userRuntime) + QStringLiteral("/pulse/native");
    if (spec.soundServer && qEnvironmentVariableIsEmpty("PULSE_SERVER") && !userRuntime.isEmpty()
        && QFile::exists(pulse))
        env.push_back("PULSE_SERVER=unix:" + pulse.toStdString());
    return env;
}

// A speech service that the launch started for its fresh runtime folder
// would outlive it: ended by the pid it wrote there.
void endLaunchSpeechService(const QString &runtime)
{
    QFile pidFile(runtime + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLong());
    // An unreadable number converts to 0, and kill treats 0 and negative pids as process groups;
    // pid 1 is init.
    if (pid > 1)
        ::kill(pid, SIGKILL);
}

}  // namespace

namespace Bench {

Launch::Launch(const LaunchSpec &spec)
{
    QString home = spec.home;
    if (home.isEmpty()) {
        m_ownHome.emplace();
        if (!m_ownHome->isValid())
            return;
        home = m_ownHome->path();
    }
    m_runtimePath = spec.runtimeInHome ? home : m_runtime.path();
    if (!spec.runtimeInHome && !m_runtime.isValid())
        return;

    const std::vector<std::string> env = launchEnvironment(spec, home, m_runtimePath);
    // envp and argv only point into the strings of env and args, so those vectors must stay
    // unchanged until the spawn.
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<std::string> args{spec.program.toStdString()};
    for (const QString &argument : spec.arguments)
        args.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both original pipe ends out of the child; the copy that dup2 puts on its
    // standard output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    m_start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed right after this, since the pipe reports its end only when
    // no writer is left.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number itself, so strerror gets that rather than errno.
    if (spawned != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return;
    }
    m_pid = pid;
    m_out = out[0];
}

Launch::~Launch()
{
    if (started())
        finish(true);
}

double Launch::elapsedMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

Launch::Read Launch::readLine(std::string &line, int waitMs)
{
    for (;;) {
        // One read may bring several lines: after "a 1\nb 2\n" this call returns "a 1" and the
        // next returns "b 2" without polling.
        if (const size_t eol = m_pending.find('\n'); eol != std::string::npos) {
            line = m_pending.substr(0, eol);
            m_pending.erase(0, eol + 1);
            return Read::line;
        }
        if (m_closed || m_out < 0)
            return Read::ended;
        pollfd wait{m_out, POLLIN, 0};
        const int ready = ::poll(&wait, 1, std::max(0, waitMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Read::timeout;
        char buffer[4096];
        const ssize_t n = ready > 0 ? ::read(m_out, buffer, sizeof buffer) : -1;
        if (n <= 0) {
            // End of output and a failed poll or read both land here; the next pass then returns
            // ended.
            m_closed = true;
            continue;
        }
        m_pending.append(buffer, size_t(n));
    }
}

double Launch::residentMiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel counts in kB: "VmRSS: 204800 kB" is cut to 204800 and gives 200 MiB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double Launch::finish(bool kill)
{
    // A reaped child cannot be waited for again, and its pid may belong to another process by
    // then.
    if (m_peakMiB)
        return *m_peakMiB;
    if (!started())
        return 0;
    if (kill)
        ::kill(m_pid, SIGKILL);
    // Closed before the wait, so that a child blocked on a full pipe cannot hold it up. Unread
    // output is lost, so read it first.
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
    int status = 0;
    rusage usage{};
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The pid file lies in the runtime folder, which the members remove only after the
    // destructor's body has run.
    endLaunchSpeechService(m_runtimePath);
    // Linux gives ru_maxrss in KiB, so 153600 becomes 150 MiB.
    m_peakMiB = double(usage.ru_maxrss) / 1024.0;
    return *m_peakMiB;
}

}  // namespace Bench
