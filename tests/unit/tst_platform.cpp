/*
 * These tests exercise the platform layer at two levels: the registry through which Platform hands
 * out its services, and the classes that touch the real file system, environment and processes.
 * The registry tests install a PluginRegistry or a FakePlatform, act through Platform's static
 * accessors, then check the result on the object behind them. The others build SystemStandardDirs
 * or DesktopSystemSettings directly and look at the folders, locks and launched programs they
 * leave. Because the registry instance and the environment are process-wide, a test that changes
 * them itself restores them with a scope guard, which also runs when a failed check returns early.
 */
#include "fake_clock.h"
#include "fake_platform.h"
#include "scratch_home.h"

#include "platform/file_preferences_store.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"
#include "platform/system_settings.h"
#include "platform/system_standard_dirs.h"

#include "test_runner.h"
#include "wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

#include <optional>

namespace tst_platform {

using Plugin = PluginRegistry::Plugin;

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The system standard directories make their folders under HOME.
        m_home = std::make_unique<ScratchHome>();
    }

    void cleanupTestCase() { m_home.reset(); }

    void missingPluginIsAnErrorNotACrash()
    {
        PluginRegistry empty;
        PluginRegistry::setInstance(&empty);
        // Declared after the registry, the guard runs before the registry is destroyed, so the
        // global pointer is cleared while its target still exists.
        auto restore = qScopeGuard([] { PluginRegistry::setInstance(nullptr); });
        QVERIFY_THROWS_EXCEPTION(PlatformError, Platform::preferences());
        QVERIFY_THROWS_EXCEPTION(PlatformError, Platform::secureStore());
        QVERIFY_THROWS_EXCEPTION(PlatformError, Platform::standardDirs());
        QVERIFY_THROWS_EXCEPTION(PlatformError, Platform::audioSession());
    }

    void libraryRegistrationLogsAMissingPreferencesStoreAndGoesOn()
    {
        PluginRegistry registry;
        registry.registerUnavailable(Plugin::Preferences);
        PluginRegistry::setInstance(&registry);
        auto restore = qScopeGuard([] {
            PluginRegistry::setInstance(nullptr);
            QLoggingCategory::setFilterRules(QString());
        });

        // The expected message comes at debug level, so the category has to be switched on first.
        // ignoreMessage fails the test if the message never arrives.
        QLoggingCategory::setFilterRules(QStringLiteral("pelloria.platform.debug=true"));
        QTest::ignoreMessage(QtDebugMsg,
                             "plugin registration failed: Preferences: the host registered no preferences store");
        // Every warning now fails the test, so a missing store may be reported at debug level
        // only.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Platform::registerLibraryPlugins();
        QVERIFY(registry.isAvailable(Plugin::StandardDirectories));
        // An unavailable plugin still takes its place in the order: Preferences was marked before
        // the library registered its folders, so it stands first.
        QCOMPARE(registry.registrationOrder(), (QList<Plugin>{Plugin::Preferences, Plugin::StandardDirectories}));
    }

    void libraryRegistrationKeepsInstalledFolders()
    {
        FakePlatform platform;
        Platform::registerLibraryPlugins();
        // Comparing addresses shows that the very same object is still installed, and the count of
        // one below shows that the folders were not registered a second time.
        QCOMPARE(&Platform::standardDirs(), static_cast<StandardDirs *>(&platform.dirs()));
        QCOMPARE(platform.registry().registrationOrder().count(Plugin::StandardDirectories), 1);
    }

    void fakesAreReachedThroughPlatform()
    {
        FakePlatform platform;
        // Each value goes in through Platform and is read back from the fake, which proves that
        // both reach one store.
        Platform::preferences().set(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
        QCOMPARE(platform.preferences().get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));

        waitForTask(Platform::secureStore().write(QStringLiteral("vellowen.token"), QStringLiteral("t1")));
        QCOMPARE(platform.secureStore().entries().value(QStringLiteral("vellowen.token")), QStringLiteral("t1"));
        platform.secureStore().setFailing(true);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError,
                                 waitForTask(Platform::secureStore().read(QStringLiteral("vellowen.token"))));

        platform.preferences().setFailWrites(true);
        QVERIFY_THROWS_EXCEPTION(PreferencesError,
                                 Platform::preferences().set(QStringLiteral("deviceId"), QStringLiteral("dev-2")));
        // A failed write must leave the earlier value in place, so dev-1 is still there after the
        // attempt to store dev-2.
        QCOMPARE(platform.preferences().get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));
    }

    void memorySecureStoreCanWaitOnTheClock()
    {
        FakePlatform platform;
        FakeClock clock;
        platform.secureStore().setDelayMs(100);
        bool written = false;
        // Connecting to the task, rather than waiting for it, lets the test go on and move the
        // clock itself while the write is pending. With a delay of 100 ms, 99 is not enough and
        // one more completes it.
        QCoro::connect(Platform::secureStore().write(QStringLiteral("k"), QStringLiteral("v")), this,
                       [&] { written = true; });
        QVERIFY(!written);
        clock.advance(99);
        QVERIFY(!written);
        clock.advance(1);
        QVERIFY(written);
        QCOMPARE(platform.secureStore().log(), QStringList{QStringLiteral("write k=v")});
    }

    void defaultPreferencesLiveInTheApplicationSupportFolder()
    {
        FakePlatform platform;
        // No folder is given, so the store takes its place from the installed standard
        // directories; the key becomes the name of a file there.
        FilePreferencesStore store;
        store.set(QStringLiteral("state.v1"), QStringLiteral("{}"));
        const QString expected = platform.dirs().applicationSupportDirectory() + QStringLiteral("/preferences");
        QCOMPARE(store.directory(), expected);
        QVERIFY(QFileInfo::exists(expected + QStringLiteral("/state.v1")));
    }

    void defaultPreferencesWithoutFoldersFailAsPreferences()
    {
        PluginRegistry empty;
        PluginRegistry::setInstance(&empty);
        auto restore = qScopeGuard([] { PluginRegistry::setInstance(nullptr); });
        // Construction sits outside the checks and must succeed even without folders. The missing
        // folder shows only when a value is read or written, and then as a PreferencesError.
        FilePreferencesStore store;
        QVERIFY_THROWS_EXCEPTION(PreferencesError, (void)store.get(QStringLiteral("deviceId")));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(QStringLiteral("deviceId"), QStringLiteral("x")));
    }

    void privateTemporaryFolder()
    {
        // Kept outside the inner scope so the path can still be checked once the object owning the
        // folder is gone.
        QString path;
        {
            SystemStandardDirs dirs;
            path = dirs.temporaryDirectory();
            QCOMPARE(dirs.temporaryDirectory(), path);
            const QFileInfo info(path);
            QVERIFY(info.isDir());
            // None of these six bits may be set: mode 0700 passes, while 0750 would leave the
            // group's read and execute bits and fail.
            const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QVERIFY2(!(info.permissions() & groupOrOther), "the folder is open to other users");
            QVERIFY(info.isWritable());
            // The folder belongs to the object, not the process: repeated calls on one object give
            // one path, but two live objects never share it.
            SystemStandardDirs other;
            QVERIFY(other.temporaryDirectory() != path);
        }
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path + " outlived its owner"));
    }

    // A run that was killed leaves its temporary folder, with the child's
    // recordings in it; the next run removes such folders of this
    // application, and only those whose run is over.
    void abandonedTemporaryFoldersAreRemoved()
    {
        QTemporaryDir root;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // Makes a folder holding one recording, so removal has to cope with contents. The file
        // closes when the helper returns.
        const auto folder = [&root](const QString &name) {
            const QString path = root.path() + QLatin1Char('/') + name;
            QDir().mkpath(path);
            QFile take(path + QStringLiteral("/rec-1765000000000.wav"));
            take.open(QIODevice::WriteOnly);
            take.write("RIFF");
            return path;
        };
        // Writes a lock file by hand, beginning as QLockFile's own do: process id, application
        // name and host name, one per line. The host must be this one, because a process id from
        // another machine cannot be checked here.
        const auto lockOf = [](const QString &path, qint64 pid) {
            QFile lock(path + QLatin1Char('/') + SystemStandardDirs::kTemporaryLockName);
            lock.open(QIODevice::WriteOnly);
            lock.write(QByteArray::number(pid) + "\nPelloria\n" + QHostInfo::localHostName().toUtf8() + '\n');
        };
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        // The id has to be read while QProcess still holds it, since it becomes 0 once the process
        // has finished. Waiting for the end then makes it the id of a dead process.
        const qint64 deadPid = ended.processId();
        QVERIFY(ended.waitForFinished());

        const QString killed = folder(QStringLiteral("pelloria-Ab3dE9"));
        lockOf(killed, deadPid);
        const QString running = folder(QStringLiteral("pelloria-Run001"));
        // This lock is held by the live test process, and it must stay in scope until after the
        // removal, as its destructor unlocks it.
        QLockFile held(running + QLatin1Char('/') + SystemStandardDirs::kTemporaryLockName);
        QVERIFY(held.tryLock(0));
        // Without a lock file, age has to decide between these two.
        const QString unlockedOld = folder(QStringLiteral("pelloria-old001"));
        const QString unlockedNew = folder(QStringLiteral("pelloria-new001"));
        // Both of the next folders carry a dead run's lock, so only their names can save them: one
        // has eight characters after the prefix instead of six, the other has a different prefix.
        const QString otherName = folder(QStringLiteral("pelloria-toolong1"));
        const QString otherApp = folder(QStringLiteral("another-Ab3dE9"));
        lockOf(otherName, deadPid);
        lockOf(otherApp, deadPid);
        // The link's name fits the pattern, yet it must not count as a removed folder, and the
        // recording in its target must survive.
        const QString target = folder(QStringLiteral("kept-target"));
        QVERIFY(QFile::link(target, root.path() + QStringLiteral("/pelloria-Link01")));
        // The unlocked old one has not changed for two days.
        const time_t old = time_t(start.addDays(-2).toSecsSinceEpoch());
        const utimbuf times{old, old};
        // The times are set back only now, because creating the recording renewed the folder's own
        // modification time.
        for (const QString &path : {unlockedOld + QStringLiteral("/rec-1765000000000.wav"), unlockedOld})
            QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);

        // The cut-off is one day before the start: the folder aged two days falls before it, the
        // new one after. The two removed are therefore the killed run's and the old unlocked one.
        QCOMPARE(SystemStandardDirs::removeAbandonedTemporaryFolders(root.path(), start.addDays(-1)), 2);
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(!QFileInfo::exists(unlockedOld));
        // Looking for the recording rather than the folder also catches a folder that was kept but
        // emptied.
        for (const QString &kept : {running, unlockedNew, otherName, otherApp, target})
            QVERIFY2(QFileInfo::exists(kept + QStringLiteral("/rec-1765000000000.wav")), qPrintable(kept));

        // This run's own folder holds its lock for as long as it exists.
        SystemStandardDirs dirs;
        const QString own = dirs.temporaryDirectory();
        // With the present moment as cut-off, being newly made does not spare a folder.
        SystemStandardDirs::removeAbandonedTemporaryFolders(QDir::tempPath(), QDateTime::currentDateTimeUtc());
        QVERIFY(QFileInfo(own).isDir());
    }

    void systemFoldersExist()
    {
        SystemStandardDirs dirs;
        for (const QString &path : {dirs.applicationSupportDirectory(), dirs.documentsDirectory()}) {
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
            // The trailing slash keeps a sibling whose name merely begins like the scratch home
            // from matching.
            QVERIFY2(path.startsWith(m_home->path() + QLatin1Char('/')), qPrintable(path));
        }
    }

    // The desktop's own sound settings first, then the others, the mixer last.
    void soundSettingsFollowTheDesktop_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("first");
        QTest::newRow("GNOME") << QStringLiteral("GNOME") << QStringLiteral("gnome-control-center");
        // The desktop variable can list several names separated by colons, so GNOME has to be
        // recognised as one part of the value.
        QTest::newRow("Ubuntu's GNOME") << QStringLiteral("ubuntu:GNOME") << QStringLiteral("gnome-control-center");
        QTest::newRow("KDE") << QStringLiteral("KDE") << QStringLiteral("systemsettings");
        QTest::newRow("none") << QString() << QStringLiteral("gnome-control-center");
    }
    void soundSettingsFollowTheDesktop()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, first);
        const auto launches = DesktopSystemSettings::soundSettingsFor(desktop);
        QCOMPARE(launches.first().program, first);
        QCOMPARE(launches.last(),
                 (DesktopSystemSettings::Launch{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}}));
        // The same count holds for each row: the desktop changes the order of the programs, not
        // how many are tried.
        QCOMPARE(launches.size(), 4);
    }

    // The first one installed starts on its own with its fixed arguments;
    // with none installed nothing happens and the answer says so.
    void microphoneSettingsOpenTheInstalledSoundSettings()
    {
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("started.txt"));
        for (const QString &name : {QStringLiteral("systemsettings"), QStringLiteral("pavucontrol")}) {
            QFile program(bin.filePath(name));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, log).toUtf8());
            // Closing flushes the script and is needed before it runs, since Linux refuses to
            // execute a file that is open for writing.
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        // qgetenv gives an empty array for both an unset and an empty variable; the optional keeps
        // them apart so the restore is exact.
        const std::optional<QByteArray> desktop = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP")
                                                      ? std::optional(qgetenv("XDG_CURRENT_DESKTOP"))
                                                      : std::nullopt;
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            if (desktop)
                qputenv("XDG_CURRENT_DESKTOP", *desktop);
            else
                qunsetenv("XDG_CURRENT_DESKTOP");
        });
        // The path is replaced, not extended, so sound settings really installed on the machine
        // cannot be found. The scripts still work because they name their shell by full path and
        // echo is built in.
        qputenv("PATH", bin.path().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        DesktopSystemSettings settings;
        QVERIFY(settings.openMicrophoneSettings());
        // The shell opens the file before it writes the line: wait for the line itself.
        const auto startedLine = [&log] {
            QFile started(log);
            return started.open(QIODevice::ReadOnly) ? started.readAll() : QByteArray();
        };
        // The program runs on its own, so its output is polled for up to ten seconds. Comparing
        // the whole log also shows that pavucontrol had not written to it.
        QTRY_COMPARE_WITH_TIMEOUT(startedLine(), QByteArray("systemsettings kcm_pulseaudio\n"), 10000);

        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        QVERIFY(!settings.openMicrophoneSettings());
    }

private:
    // Lives from initTestCase to cleanupTestCase, so the tests between them that use the system
    // folders work under the scratch home.
    std::unique_ptr<ScratchHome> m_home;
};

PELLORIA_GUILESS_TEST(TestPlatform)

}  // namespace tst_platform

#include "tst_platform.moc"
