#include "fake_clock.h"
#include "fake_platform.h"
#include "scratch_home.h"

#include "platform/file_preferences_store.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"
#include "platform/system_standard_dirs.h"

#include "test_runner.h"
#include "wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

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

        QLoggingCategory::setFilterRules(QStringLiteral("pelloria.platform.debug=true"));
        QTest::ignoreMessage(QtDebugMsg,
                             "plugin registration failed: Preferences: the host registered no preferences store");
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Platform::registerLibraryPlugins();
        QVERIFY(registry.isAvailable(Plugin::StandardDirectories));
        QCOMPARE(registry.registrationOrder(),
                 (QList<Plugin>{Plugin::Preferences, Plugin::StandardDirectories}));
    }

    void libraryRegistrationKeepsInstalledFolders()
    {
        FakePlatform platform;
        Platform::registerLibraryPlugins();
        QCOMPARE(&Platform::standardDirs(), static_cast<StandardDirs *>(&platform.dirs()));
        QCOMPARE(platform.registry().registrationOrder().count(Plugin::StandardDirectories), 1);
    }

    void fakesAreReachedThroughPlatform()
    {
        FakePlatform platform;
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
        QCOMPARE(platform.preferences().get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));
    }

    void memorySecureStoreCanWaitOnTheClock()
    {
        FakePlatform platform;
        FakeClock clock;
        platform.secureStore().setDelayMs(100);
        bool written = false;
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
        FilePreferencesStore store;
        QVERIFY_THROWS_EXCEPTION(PreferencesError, (void)store.get(QStringLiteral("deviceId")));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(QStringLiteral("deviceId"), QStringLiteral("x")));
    }

    void privateTemporaryFolder()
    {
        QString path;
        {
            SystemStandardDirs dirs;
            path = dirs.temporaryDirectory();
            QCOMPARE(dirs.temporaryDirectory(), path);
            const QFileInfo info(path);
            QVERIFY(info.isDir());
            const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QVERIFY2(!(info.permissions() & groupOrOther), "the folder is open to other users");
            QVERIFY(info.isWritable());
            SystemStandardDirs other;
            QVERIFY(other.temporaryDirectory() != path);
        }
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path + " outlived its owner"));
    }

    void systemFoldersExist()
    {
        SystemStandardDirs dirs;
        for (const QString &path : {dirs.applicationSupportDirectory(), dirs.documentsDirectory()}) {
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
            QVERIFY2(path.startsWith(m_home->path() + QLatin1Char('/')), qPrintable(path));
        }
    }

private:
    std::unique_ptr<ScratchHome> m_home;
};

PELLORIA_GUILESS_TEST(TestPlatform)

} // namespace tst_platform

#include "tst_platform.moc"
