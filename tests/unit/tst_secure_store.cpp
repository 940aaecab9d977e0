#include "wait_for_task.h"

#include "platform/keychain_secure_store.h"
#include "test_runner.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTest>
#include <QUuid>

namespace tst_secure_store {

namespace {
// Set by scripts/test.sh, which runs the tests on a private D-Bus session with
// an unlocked gnome-keyring.
constexpr char kRealServiceVariable[] = "PELLORIA_TEST_SECRET_SERVICE";
// Set for the child process of noSecretServiceIsAnError.
constexpr char kNoServiceChildVariable[] = "PELLORIA_TEST_NO_SECRET_SERVICE_CHILD";
// A service name of its own, so a run can never touch the application's entries.
const QString kService = QStringLiteral("PelloriaTest");
}  // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT
private slots:
    void roundTripThroughTheKeyring()
    {
        if (qEnvironmentVariableIsSet(kNoServiceChildVariable))
            QSKIP("child process of noSecretServiceIsAnError");
        if (!qEnvironmentVariableIsSet(kRealServiceVariable))
            QSKIP("needs a secret service: run through scripts/test.sh, which starts a private gnome-keyring "
                  "and sets PELLORIA_TEST_SECRET_SERVICE=1");

        KeychainSecureStore store(kService);
        const QString key = QStringLiteral("token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(waitForTask(store.read(key)), std::nullopt);

        const QString token = QStringLiteral("eyJhbGciOi.令牌.") + QString(2000, QLatin1Char('x'));
        waitForTask(store.write(key, token));
        QCOMPARE(waitForTask(store.read(key)), token);

        // A second store object (a later run) finds the same entry; writing replaces it.
        KeychainSecureStore later(kService);
        waitForTask(later.write(key, QStringLiteral("renewed")));
        QCOMPARE(waitForTask(store.read(key)), QStringLiteral("renewed"));

        // Another service does not see it.
        KeychainSecureStore otherService(kService + QStringLiteral("Other"));
        QCOMPARE(waitForTask(otherService.read(key)), std::nullopt);

        waitForTask(store.remove(key));
        QCOMPARE(waitForTask(store.read(key)), std::nullopt);
        waitForTask(store.remove(key));  // removing a missing entry is not an error
    }

    // Without a secret service every operation fails with SecureStoreError;
    // nothing falls back to a plain-text file. The session bus is chosen once
    // per process, so the check runs in a child process whose bus address
    // points nowhere.
    void noSecretServiceIsAnError()
    {
        if (qEnvironmentVariableIsSet(kNoServiceChildVariable)) {
            runWithoutSecretService();
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kNoServiceChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/pelloria-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {TestRunner::currentName(), QStringLiteral("noSecretServiceIsAnError")});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        const bool finished = child.waitForFinished(60000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(finished, "the keychain hung without a secret service:\n" + output);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

private:
    void runWithoutSecretService()
    {
        KeychainSecureStore store(kService);
        const QString key = QStringLiteral("token");
        try {
            waitForTask(store.write(key, QStringLiteral("secret")));
            QFAIL("write succeeded without a secret service");
        } catch (const SecureStoreError &error) {
            qInfo().noquote() << "without a secret service:" << error.code() << error.message();
            QVERIFY(error.code() != 0);
            QVERIFY2(!error.message().isEmpty(), "the error carries no message");
        }
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, waitForTask(store.read(key)));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, waitForTask(store.remove(key)));
    }
};

PELLORIA_GUILESS_TEST(TestSecureStore)

}  // namespace tst_secure_store

#include "tst_secure_store.moc"
