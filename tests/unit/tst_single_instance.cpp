// A second launch gives way to the running copy of the application.
#include "platform/single_instance.h"

#include "file_mode.h"
#include "test_runner.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
        QTest::newRow("deep data folder") << QStringLiteral("/") + QString(120, QLatin1Char('d')) + QStringLiteral("/Pelloria");
    }

    void secondLaunchGivesWayAndBringsTheFirstForward()
    {
        QFETCH(QString, subfolder);
        QTemporaryDir root;
        const QString folder = root.path() + subfolder;
        SingleInstance first(folder);
        QVERIFY(first.acquire());
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(first.lockPath()), 0600);
        QSignalSpy shown(&first, &SingleInstance::showRequested);

        SingleInstance second(folder);
        QVERIFY(!second.acquire());
        QVERIFY(second.askRunningToShow());
        QTRY_COMPARE(shown.count(), 1);
    }

    void theNextLaunchRunsOnceTheFirstHasEnded()
    {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Pelloria");
        {
            SingleInstance first(folder);
            QVERIFY(first.acquire());
        }
        SingleInstance next(folder);
        QVERIFY(next.acquire());
        QVERIFY(!SingleInstance(folder).acquire());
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
        QVERIFY(next.acquire());
        QVERIFY(!SingleInstance(folder).acquire());
    }
};

PELLORIA_GUILESS_TEST(TestSingleInstance)

} // namespace tst_single_instance

#include "tst_single_instance.moc"
