#pragma once

// Launching a program for a benchmark as a user meets it: used by
// bench_startup, bench_response and bench_idle, which pair each launch of the
// application with one of the bare Qt window (bench_bare_window) started the
// same way.
//
// A launch gets a home of its own (a fresh one unless given) and a fresh
// runtime folder, so nothing of an earlier run helps: no caches, no running
// speech service. What it prints on standard output is read line by line;
// standard error goes to /dev/null. The user's sound server keeps running:
// only its address is passed on. Ending a launch ends the speech service its
// runtime folder started, which would otherwise outlive it.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Bench {

struct LaunchSpec
{
    QString program;
    QStringList arguments;
    // The home folder; a fresh one, removed at the end, when empty.
    QString home;
    // The runtime folder is the home itself rather than a fresh one.
    bool runtimeInHome = false;
    // Pass the user's sound server on.
    bool soundServer = true;
    // Variables set for the launch; inherited ones of these names are dropped.
    QList<QPair<QByteArray, QByteArray>> variables;
};

class Launch
{
public:
    // Starts the program; started() tells whether it runs.
    explicit Launch(const LaunchSpec &spec);
    // Ends the program when it still runs (finish(true)).
    ~Launch();
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    [[nodiscard]] bool started() const { return m_pid > 0; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // Since the launch.
    [[nodiscard]] double elapsedMs() const;

    enum class Read { line, timeout, ended };
    // The next whole line of its output (without the newline), waiting at
    // most waitMs; ended once its output is closed.
    Read readLine(std::string &line, int waitMs);

    // The process's resident memory now, from the kernel's count.
    [[nodiscard]] double residentMiB() const;

    // Waits for the process to end, killing it first with kill, and gives
    // its peak resident memory in MiB (the kernel's account, as /usr/bin/time
    // -v gives it). Later calls give the same.
    double finish(bool kill);

private:
    std::optional<QTemporaryDir> m_ownHome;
    QTemporaryDir m_runtime;
    QString m_runtimePath;
    pid_t m_pid = 0;
    int m_out = -1;
    bool m_closed = false;
    std::string m_pending;
    std::optional<double> m_peakMiB;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace Bench
