#pragma once

// Helper programs a test runs beside the application (pactl, paplay),
// started with fork() and exec rather than QProcess. Qt starts its children
// with clone(CLONE_VM | CLONE_VFORK); the ThreadSanitizer build sees that
// call from inside Qt and leaves the starting thread ignored from then on:
// what it wrote before looks unordered with every later hand-off, and what it
// writes after is not seen at all. fork() it follows.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_program_detail {

// Starts program with arguments; its standard output goes to outFd (-1: left
// as it is). The child's id, or -1.
inline pid_t spawn(const QString &program, const QStringList &arguments, int outFd)
{
    QList<QByteArray> words{program.toLocal8Bit()};
    for (const QString &argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (outFd >= 0)
            ::dup2(outFd, STDOUT_FILENO);
        ::execvp(argv.front(), argv.data());
        ::_exit(127);
    }
    return child;
}

inline void reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace child_program_detail

// Runs program to its end; what it wrote to its standard output.
inline QString runProgram(const QString &program, const QStringList &arguments)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t child = child_program_detail::spawn(program, arguments, out[1]);
    ::close(out[1]);
    QByteArray output;
    if (child > 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        child_program_detail::reap(child);
    }
    ::close(out[0]);
    return QString::fromUtf8(output);
}

// A program left running until stop() or the end of the object.
class ChildProgram
{
public:
    ChildProgram() = default;
    ~ChildProgram() { stop(); }
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    bool start(const QString &program, const QStringList &arguments)
    {
        stop();
        m_child = child_program_detail::spawn(program, arguments, -1);
        return m_child > 0;
    }
    void stop()
    {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGKILL);
        child_program_detail::reap(m_child);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
};
