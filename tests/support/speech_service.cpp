/*
 * Finds the speech service through its pid file, confirms it under /proc, and kills it on request,
 * but only in a session marked as the test's own.
 */
#include "speech_service.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

QString speechServicePidFile()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid");
}

// Running until it has exited; a zombie not reaped yet has exited.
bool speechServiceAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name may itself contain spaces or ')', so the state letter is taken two places
    // after the last ')': "42 (a) b) Z" gives Z.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

}  // namespace

qint64 SpeechService::runningPid()
{
    QFile file(speechServicePidFile());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    // The pid file can outlast its process, so its number counts only while that process lives.
    return pid > 0 && speechServiceAlive(pid) ? pid : 0;
}

bool SpeechService::stop(int timeoutMs)
{
    // Only ever the private session's (scripts/test.sh sets it up and says so).
    if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
        return false;
    const qint64 pid = runningPid();
    if (pid == 0)
        return true;
    ::kill(pid_t(pid), SIGKILL);
    return QTest::qWaitFor([pid] { return !speechServiceAlive(pid); }, timeoutMs);
}
