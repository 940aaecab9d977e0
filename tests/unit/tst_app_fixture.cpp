// The shared fixture of an application on the fake backend stands up what
// the tests rely on: a signed-in family with its child, a demonstration
// state without a backend, and the project clock under the test's control.
#include "app_fixture.h"

#include "data/sync_channel.h"
#include "test_runner.h"

#include <QTest>

namespace tst_app_fixture {

// Each test builds its own AppFixture as a local, so nothing carries over between tests and a
// failed check still tears the fixture down when the test function returns.
class TestAppFixture : public QObject
{
    Q_OBJECT
private slots:
    void signedInFamilyHasItsChildAndTalksToTheFakeBackend()
    {
        AppFixture app({.signedIn = true});
        QVERIFY(app.state->signedIn());
        QCOMPARE(app.state->children().size(), 1);
        QCOMPARE(app.state->children().first().id, QStringLiteral("c1"));
        QVERIFY(!app.family->server().requestsTo("GET", QStringLiteral("/me")).isEmpty());
        // Addresses are compared, not times: code that asks Clock::instance() must get the very
        // object the test can advance.
        QCOMPARE(&Clock::instance(), static_cast<Clock *>(app.clock.get()));
    }

    void demonstrationHasNoBackend()
    {
        AppFixture demo({.demonstration = true});
        QVERIFY(!demo.family);
        QVERIFY(!demo.api);
        // Loading succeeds without a backend, while signIn() has nothing to talk to and reports
        // false.
        QVERIFY(demo.load());
        QVERIFY(!demo.signIn());
        QVERIFY(!demo.state->signedIn());
    }

    void signInAfterEditingTheFamily()
    {
        AppFixture app;
        // The child is added before signIn(), so the first child the state holds afterwards must
        // be this one.
        app.family->addChild(QStringLiteral("c7"), QStringLiteral("豆豆"), QStringLiteral("younger"));
        QVERIFY(app.signIn());
        QCOMPARE(app.state->children().first().nickname, QStringLiteral("豆豆"));
    }

    void signInWaitsForTheHelloAndARestartKeepsTheDevice()
    {
        AppFixture app({.signedIn = true});
        const SyncChannel *channel = app.state->syncChannel();
        // No wait stands between the constructor and this check, so the first frame must have
        // arrived by the time the fixture is ready.
        QVERIFY(channel && channel->framesReceived() >= 1);
        QVERIFY(!app.state->liveReloadRunning());
        // Taken as a copy, because the restart replaces the state it comes from.
        const QString deviceId = app.state->deviceId();
        QVERIFY(app.restart());
        QVERIFY(app.state->signedIn());
        QCOMPARE(app.state->deviceId(), deviceId);
        QCOMPARE(app.state->children().size(), 1);
    }

    void aSecondDeviceSignsInToTheSameFamily()
    {
        AppFixture first({.signedIn = true});
        // second borrows the family of first, so it is declared after it and destroyed before it.
        AppFixture second({.sameFamilyAs = &first});
        QVERIFY(!second.clock && !second.family && !second.controls);
        QVERIFY(second.signIn());
        QVERIFY(second.state->deviceId() != first.state->deviceId());
        QCOMPARE(second.state->children().size(), 1);
        // One login from each device, both counted by the one server that first owns.
        QCOMPARE(first.family->server().requestsTo("POST", QStringLiteral("/auth/login")).size(), 2);
        QVERIFY(&second.platform->preferences() != &first.platform->preferences());
    }

    void unreachableHasAClientButNoBackend()
    {
        AppFixture offline({.unreachable = true});
        QVERIFY(!offline.family);
        QVERIFY(offline.api);
        QVERIFY(offline.load());
        QVERIFY(!offline.signIn());
        QVERIFY(!offline.state->signedIn());
    }

    void aRefusedSignInSaysSo()
    {
        AppFixture app;
        app.family->loginToken = QJsonValue();  // the reply carries no usable token
        // The expected warning is announced before the sign-in that logs it; Qt Test fails the
        // test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^signing in:")));
        QVERIFY(!app.signIn());
        QVERIFY(!app.state->signedIn());
    }
};

PELLORIA_TEST(TestAppFixture)

}  // namespace tst_app_fixture

#include "tst_app_fixture.moc"
