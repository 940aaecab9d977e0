// The application state's side of the live channel, through the fake
// family backend's WebSocket: the channel opens after sign-in, events reload
// or merge, and remote commands reach the command stream.
#include "data/app_state.h"

#include "data/sync_channel.h"
#include "app_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QSignalSpy>
#include "log_capture.h"

#include <QTest>

#include <memory>

namespace tst_app_state_live {

namespace {

const QString kChild = QStringLiteral("c1");
const QString kOther = QStringLiteral("c2");

QJsonObject liveEvent(const QString &type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    return fields;
}

}  // namespace

class TestAppStateLive : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;

    [[nodiscard]] FakeBackend &server() { return m_app->family->server(); }

    int m_framesPushed = 0;  // the hello and every event pushed to the current channel

    void push(const QJsonObject &event)
    {
        ++m_framesPushed;
        m_app->controls->pushEvent(event);
    }

    // Waits until the channel took every frame pushed so far and the reloads
    // they started are over (at once when the channel is gone).
    [[nodiscard]] bool settled()
    {
        return QTest::qWaitFor([this] {
            const SyncChannel *channel = m_app->state->syncChannel();
            return !channel || (channel->framesReceived() >= m_framesPushed && !m_app->state->liveReloadRunning());
        });
    }

    // Pushes an event and waits until the state notified about it (or not).
    // With `awaited`, waits for that many notifications first (a reload over
    // the network may take longer than the settling time on a busy machine).
    int notificationsFor(const QJsonObject &pushed, int awaited = 0)
    {
        if (!settled())
            return -1;
        QSignalSpy notified(m_app->state.get(), &AppState::notified);
        push(pushed);
        if (awaited > 0)  // the count returned below tells whether they came
            (void)QTest::qWaitFor([&] { return notified.count() >= awaited; }, 5000);
        if (!settled())
            return -1;
        return int(notified.count());
    }

private slots:
    void init()
    {
        m_app = std::make_unique<AppFixture>();
        m_app->family->addChild(kChild, QStringLiteral("小米"));
        m_app->family->addChild(kOther, QStringLiteral("豆豆"));
        QVERIFY(m_app->signIn());
        QVERIFY(m_app->state->syncChannel());
        QVERIFY(m_app->controls->waitForAuthenticated(1));
        QTRY_VERIFY(m_app->state->syncChannel()->authenticated());
        m_framesPushed = 1;  // the hello
        QVERIFY(settled());
    }

    void cleanup() { m_app.reset(); }

    void opensOnceAfterSignInWithTheToken()
    {
        SyncChannel *channel = m_app->state->syncChannel();
        QCOMPARE(channel->baseUrl(), m_app->family->baseUrl());
        QCOMPARE(m_app->controls->authFrames().size(), 1);
        const QJsonObject auth = m_app->controls->authFrames().first();
        QCOMPARE(auth.value(QLatin1String("token")).toString(), m_app->family->loginToken.toString());
        QCOMPARE(auth.value(QLatin1String("deviceId")).toString(), m_app->state->deviceId());

        // A second refresh keeps the one channel.
        QVERIFY(runTask(m_app->state->refreshAll()).ok());
        QCOMPARE(m_app->state->syncChannel(), channel);
        QVERIFY(settled());
        QCOMPARE(server().wsClientCount(), 1);
    }

    void demonstrationHasNoChannel()
    {
        AppState demo(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(demo.load()).ok());
        demo.startSync();
        QVERIFY(!demo.syncChannel());
    }

    void booksEventReloadsTheActiveChildsBooks()
    {
        QCOMPARE(m_app->state->activeChildId(), std::optional<QString>(kChild));
        const auto bookRequests = [this] {
            return int(server().requestsTo("GET", QStringLiteral("/children/c1/books")).size());
        };
        // Sign-in and the hello reloaded the books already: when that asked
        // the server, every reload does.
        const bool reloadAsksServer = bookRequests() > 0;
        int before = bookRequests();
        QVERIFY(notificationsFor(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kChild}}), 1) >= 1);
        if (reloadAsksServer)
            QCOMPARE(bookRequests(), before + 1);
        before = bookRequests();
        QVERIFY(notificationsFor(liveEvent(QStringLiteral("collectibles")), 1) >= 1);
        if (reloadAsksServer)
            QCOMPARE(bookRequests(), before + 1);
        before = bookRequests();

        // Caused here, or about another child: nothing to reload.
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("books"), {{QStringLiteral("origin"), m_app->state->deviceId()}})), 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kOther}})), 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("hello"))), 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("something_new"))), 0);
        QCOMPARE(bookRequests(), before);
    }

    // A burst of events while a reload runs: one reload in flight per kind,
    // and one more after it for everything that arrived meanwhile.
    void eventBurstCoalescesIntoOneReloadPerKind()
    {
        const QString booksPath = QStringLiteral("/children/c1/books");
        const auto bookRequests = [&] { return int(server().requestsTo("GET", booksPath).size()); };
        const auto meRequests = [&] { return int(server().requestsTo("GET", QStringLiteral("/me")).size()); };
        const int booksBefore = bookRequests();
        const int meBefore = meRequests();
        m_app->family->holdPaths = {QStringLiteral("/children/{id}/books"), QStringLiteral("/me")};
        for (int i = 0; i < 5; ++i) {
            push(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kChild}}));
            push(liveEvent(QStringLiteral("settings")));
        }
        QTRY_COMPARE(m_app->state->syncChannel()->framesReceived(), m_framesPushed);
        QTRY_COMPARE(server().heldCount(), 2);
        QCOMPARE(bookRequests(), booksBefore + 1);
        QCOMPARE(meRequests(), meBefore + 1);

        m_app->family->holdPaths.clear();
        server().releaseHeld();
        QVERIFY(settled());
        // Books: the held reload and one more; each of the two full reloads
        // ends with its own books reload.
        QCOMPARE(bookRequests(), booksBefore + 4);
        QCOMPARE(meRequests(), meBefore + 2);
        QVERIFY(m_app->state->signedIn());
    }

    void settingsEventRefreshesEverythingUnlessOwn()
    {
        const auto meRequests = [this] { return server().requestsTo("GET", QStringLiteral("/me")).size(); };
        const auto before = meRequests();
        QJsonObject settings = FakeFamilyBackend::defaultSettings();
        settings.insert(QStringLiteral("dailyLimitMinutes"), 45);
        m_app->family->settings = settings;
        push(liveEvent(QStringLiteral("settings")));
        QTRY_COMPARE(m_app->state->settings().limit, 45);
        QCOMPARE(meRequests(), before + 1);

        push(liveEvent(QStringLiteral("children"), {{QStringLiteral("origin"), m_app->state->deviceId()}}));
        QVERIFY(settled());
        QCOMPARE(meRequests(), before + 1);
    }

    void reloadRefusedWith401SignsOut()
    {
        m_app->family->revokeAllTokens();
        QSignalSpy commands(m_app->state.get(), &AppState::commands);
        push(liveEvent(QStringLiteral("children")));
        QTRY_VERIFY(!m_app->state->signedIn());
        QVERIFY(!m_app->state->syncChannel());
        QVERIFY(!m_app->api->token());
        QCOMPARE(commands.count(), 0);
    }

    void deviceEventsRaiseTheRevision()
    {
        const int revision = m_app->state->devicesRevision();
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("devices")), 1), 1);
        QCOMPARE(m_app->state->devicesRevision(), revision + 1);

        const auto meRequests = [this] { return server().requestsTo("GET", QStringLiteral("/me")).size(); };
        const auto before = meRequests();
        push(liveEvent(QStringLiteral("device_mode"), {{QStringLiteral("deviceId"), QStringLiteral("dev-other")}}));
        QTRY_COMPARE(m_app->state->devicesRevision(), revision + 2);
        QCOMPARE(meRequests(), before);
        push(liveEvent(QStringLiteral("device_mode"), {{QStringLiteral("deviceId"), m_app->state->deviceId()}}));
        QTRY_COMPARE(m_app->state->devicesRevision(), revision + 3);
        QCOMPARE(meRequests(), before + 1);
    }

    void usageEventMergesTodaysRecordOnly()
    {
        m_app->state->usageOf(kChild).sec = 100;
        const auto usage = [this](int seconds, QJsonObject extra = {}) {
            extra.insert(QStringLiteral("childId"), kChild);
            extra.insert(QStringLiteral("activeSeconds"), seconds);
            return liveEvent(QStringLiteral("usage"), extra);
        };
        QCOMPARE(notificationsFor(usage(80)), 0);
        QCOMPARE(m_app->state->usageOf(kChild).sec, 100);
        QCOMPARE(notificationsFor(usage(250), 1), 1);
        QCOMPARE(m_app->state->usageOf(kChild).sec, 250);
        QCOMPARE(notificationsFor(usage(400, {{QStringLiteral("origin"), m_app->state->deviceId()}})), 0);
        QCOMPARE(m_app->state->usageOf(kChild).sec, 250);

        // No record for the other child: none is made.
        push(liveEvent(QStringLiteral("usage"), {{QStringLiteral("childId"), kOther}, {QStringLiteral("activeSeconds"), 50}}));
        QVERIFY(settled());
        QVERIFY(!m_app->state->usage().contains(kOther));

        // A record of yesterday stays as it is, but the extension still lifts the rest order.
        push(liveEvent(QStringLiteral("command"), {{QStringLiteral("command"), QStringLiteral("rest")}}));
        QTRY_VERIFY(m_app->state->restRequested());
        m_app->clock->setNow(QDateTime(QDate(2026, 3, 3), QTime(8, 0)));
        push(usage(900, {{QStringLiteral("extensionMinutes"), 15}}));
        QTRY_VERIFY(!m_app->state->restRequested());
        QCOMPARE(m_app->state->usage().value(kChild).sec, 250);
        QCOMPARE(m_app->state->usage().value(kChild).date, QStringLiteral("2026-03-02"));
    }

    void restCommandReachesTheStream()
    {
        QSignalSpy commands(m_app->state.get(), &AppState::commands);
        QVERIFY(!m_app->state->limitReached());
        push(liveEvent(QStringLiteral("command"), {{QStringLiteral("command"), QStringLiteral("rest")}}));
        QTRY_COMPARE(commands.count(), 1);
        QCOMPARE(commands.first().first().toString(), QStringLiteral("rest"));
        QVERIFY(m_app->state->restRequested());
        QVERIFY(m_app->state->limitReached());
        QVERIFY(m_app->state->signedIn());

        // The gate's extension lifts it.
        m_app->state->grantExtension();
        QVERIFY(!m_app->state->restRequested());
    }

    void signoutCommandSignsOutFirst()
    {
        bool signedInWhenDelivered = true;
        QStringList received;
        connect(m_app->state.get(), &AppState::commands, this, [&](const QString &command) {
            received << command;
            signedInWhenDelivered = m_app->state->signedIn();
        });
        push(liveEvent(QStringLiteral("command"), {{QStringLiteral("command"), QStringLiteral("signout")}}));
        QTRY_COMPARE(received, QStringList{QStringLiteral("signout")});
        QVERIFY(!signedInWhenDelivered);
        QVERIFY(!m_app->state->syncChannel());
        QVERIFY(!m_app->api->token());
        // The closed channel does not come back.
        QTRY_COMPARE(server().wsClientCount(), 0);
        m_app->clock->advance(60 * 1000);
        QCoreApplication::processEvents();
        QCOMPARE(server().wsClientCount(), 0);
        QCOMPARE(m_app->controls->authFrames().size(), 1);
    }

    void helloAfterReconnectReportsTheActivityAgain()
    {
        const auto reports = [this] { return server().requestsTo("POST", QStringLiteral("/devices/me/state")).size(); };
        m_app->state->reportActivity(QStringLiteral("home"));
        m_app->state->reportActivity(QStringLiteral("home"));
        QTRY_COMPARE(reports(), 1);
        const QJsonObject body = server().requestsTo("POST", QStringLiteral("/devices/me/state")).first().json().toObject();
        QCOMPARE(body.value(QLatin1String("activity")).toString(), QStringLiteral("home"));
        QCOMPARE(body.value(QLatin1String("childId")).toString(), kChild);
        QVERIFY(body.value(QLatin1String("detail")).isNull());
        QCOMPARE(m_app->state->lastActivityKey(), std::optional<QString>(QStringLiteral("home|c1|null")));

        // Another detail is another report.
        m_app->state->reportActivity(QStringLiteral("story"), QStringLiteral("第 2 页"));
        QTRY_COMPARE(reports(), 2);

        // The connection drops; the channel reconnects after 1 s and says hello again.
        server().wsDrop();
        QTRY_VERIFY(!m_app->state->syncChannel()->authenticated());
        m_app->clock->advance(1000);
        QVERIFY(m_app->controls->waitForAuthenticated(1));
        QTRY_VERIFY(m_app->state->syncChannel()->authenticated());
        QVERIFY(!m_app->state->lastActivityKey());
        m_app->state->reportActivity(QStringLiteral("story"), QStringLiteral("第 2 页"));
        QTRY_COMPARE(reports(), 3);
    }

    void renewedTokenIsUsedOnTheNextConnection()
    {
        LogCapture log;
        const QString renewed = FakeFamilyBackend::makeToken(4102444800, QStringLiteral("guardian"), QStringLiteral("renewed"));
        m_app->family->acceptToken(renewed);
        QVERIFY(runTask(m_app->state->storeToken(renewed, m_app->api->token())).ok());
        QCOMPARE(m_app->api->token(), std::optional<QString>(renewed));
        server().wsDrop();
        QTRY_VERIFY(!m_app->state->syncChannel()->authenticated());
        m_app->clock->advance(1000);
        QTRY_COMPARE(m_app->controls->authFrames().size(), 2);
        QCOMPARE(m_app->controls->authFrames().last().value(QLatin1String("token")).toString(), renewed);
        QVERIFY2(!log.text().contains(renewed), qPrintable(log.text()));
        QVERIFY(!log.text().contains(m_app->family->loginToken.toString()));
    }
};

PELLORIA_GUILESS_TEST(TestAppStateLive)

} // namespace tst_app_state_live

#include "tst_app_state_live.moc"
