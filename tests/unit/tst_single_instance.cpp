// A second launch gives way to the running copy of the application; a data
// folder that cannot be written is told apart from one a running copy holds.
#include "platform/single_instance.h"

#include "file_mode.h"
#include "test_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace tst_single_instance {

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondLaunchGivesWayAndBringsTheFirstForward_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::newRow("data folder") << QStringLiteral("/Pelloria");
        // A path too long for a socket in the folder itself.
        QTest::newRow("deep data folder")
            << QStringLiteral("/") + QString(120, QLatin1Char('d')) + QStringLiteral("/Pelloria");
    }

    void secondLaunchGivesWayAndBringsTheFirstForward()
    {
        QFETCH(QString, subfolder);
        QTemporaryDir root;
        const QString folder = root.path() + subfolder;
        SingleInstance first(folder);
        QCOMPARE(first.acquire(), SingleInstance::Acquired::taken);
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(first.lockPath()), 0600);
        // No other user reaches the socket: it lies in the private folder,
        // or, named in the temporary folder, it is private itself.
        const QString name = first.serverName();
        if (QDir::isAbsolutePath(name)) {
            QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(folder).absoluteFilePath());
        } else {
            const QString socket = QDir(QDir::tempPath()).filePath(name);
            QVERIFY(QFileInfo::exists(socket));
            QCOMPARE(fileMode(socket) & 0077, 0);
        }
        QSignalSpy shown(&first, &SingleInstance::showRequested);

        SingleInstance second(folder);
        QCOMPARE(second.acquire(), SingleInstance::Acquired::running);
        QVERIFY(second.askRunningToShow());
        QTRY_COMPARE(shown.count(), 1);
    }

    void theNextLaunchRunsOnceTheFirstHasEnded()
    {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Pelloria");
        {
            SingleInstance first(folder);
            QCOMPARE(first.acquire(), SingleInstance::Acquired::taken);
        }
        SingleInstance next(folder);
        QCOMPARE(next.acquire(), SingleInstance::Acquired::taken);
        QCOMPARE(SingleInstance(folder).acquire(), SingleInstance::Acquired::running);
    }

    void lockOfACopyThatDiedIsTakenOver()
    {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Pelloria");
        QVERIFY(QDir().mkpath(folder));
        // The pid of a process that has ended.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        SingleInstance probe(folder);
        QFile lock(probe.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                   + QHostInfo::localHostName().toUtf8() + '\n');
        lock.close();

        SingleInstance next(folder);
        QCOMPARE(next.acquire(), SingleInstance::Acquired::taken);
        QCOMPARE(SingleInstance(folder).acquire(), SingleInstance::Acquired::running);
    }

    // A copy of an earlier version, which held a QLockFile, still runs: this
    // one gives way to it, and it to this one.
    void copyHoldingAnEarlierKindOfLockRuns()
    {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Pelloria");
        QVERIFY(QDir().mkpath(folder));
        {
            QLockFile earlier(SingleInstance(folder).lockPath());
            QVERIFY(earlier.tryLock(0));
            QCOMPARE(SingleInstance(folder).acquire(), SingleInstance::Acquired::running);
        }
        SingleInstance now(folder);
        QCOMPARE(now.acquire(), SingleInstance::Acquired::taken);
        QLockFile earlier(now.lockPath());
        QVERIFY(!earlier.tryLock(0));
    }

    // Whatever keeps the folder from being written, the launch says so and
    // does not claim a running copy; nothing that was there is changed.
    void folderThatCannotBeWrittenIsNoRunningCopy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("folder beneath a file") << QStringLiteral("file");
        QTest::newRow("dead copy's lock that cannot be replaced") << QStringLiteral("lock is a folder");
        QTest::newRow("read-only folder with a dead copy's lock") << QStringLiteral("read-only");
    }

    void folderThatCannotBeWrittenIsNoRunningCopy()
    {
        QFETCH(QString, fault);
        QTemporaryDir root;
        QString folder = root.path() + QStringLiteral("/Pelloria");
        QString untouched;  // a file the launch must leave as it was
        if (fault == QLatin1String("file")) {
            untouched = root.path() + QStringLiteral("/data");
            folder = untouched + QStringLiteral("/Pelloria");
            writeFile(untouched, "stored");
        } else if (fault == QLatin1String("lock is a folder")) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/instance.lock")));
            untouched = folder + QStringLiteral("/instance.lock/kept");
            writeFile(untouched, "stored");
        } else {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(QDir().mkpath(folder));
            untouched = folder + QStringLiteral("/instance.lock");
            writeFile(untouched, deadLockContent());
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }

        SingleInstance launch(folder);
        QCOMPARE(launch.acquire(), SingleInstance::Acquired::notWritable);
        QVERIFY(!launch.problem().isEmpty());
        QCOMPARE(launch.folder(), folder);
        // It may be tried again: still not writable, and nothing changed.
        QCOMPARE(launch.acquire(), SingleInstance::Acquired::notWritable);
        QFile kept(untouched);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(!kept.readAll().isEmpty());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The folder is freed (the parent made it writable, disk space came
    // back): the next try takes the lock.
    void retryAfterTheFolderIsFreedTakesTheLock()
    {
        QTemporaryDir root;
        const QString blocker = root.path() + QStringLiteral("/data");
        writeFile(blocker, "in the way");
        SingleInstance launch(blocker + QStringLiteral("/Pelloria"));
        QCOMPARE(launch.acquire(), SingleInstance::Acquired::notWritable);
        QVERIFY(QFile::remove(blocker));
        QCOMPARE(launch.acquire(), SingleInstance::Acquired::taken);
        QCOMPARE(SingleInstance(launch.folder()).acquire(), SingleInstance::Acquired::running);
    }

    // A lock a dead copy left empty (its disk was full) is no running copy.
    void brokenLockOfADeadCopyIsReplaced()
    {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Pelloria");
        QVERIFY(QDir().mkpath(folder));
        SingleInstance next(folder);
        writeFile(next.lockPath(), QByteArray());
        QCOMPARE(next.acquire(), SingleInstance::Acquired::taken);
        QCOMPARE(SingleInstance(folder).acquire(), SingleInstance::Acquired::running);
    }

private:
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // What QLockFile writes, for a process that has ended.
    static QByteArray deadLockContent()
    {
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        ended.waitForStarted();
        const qint64 pid = ended.processId();
        ended.waitForFinished();
        return QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
               + QHostInfo::localHostName().toUtf8() + '\n';
    }
};

PELLORIA_GUILESS_TEST(TestSingleInstance)

}  // namespace tst_single_instance

#include "tst_single_instance.moc"
