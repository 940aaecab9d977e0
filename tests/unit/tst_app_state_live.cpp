// The application state's side of the live channel, through the fake
// family backend's WebSocket: the channel opens after sign-in, events reload
// or merge, and remote commands reach the command stream.
#include "data/app_state.h"

#include "app_fixture.h"
#include "data/sync_channel.h"
#include "fake_book_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include "log_capture.h"

#include <QJsonArray>
#include <QSignalSpy>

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
    // they started are over (at once when the channel is gone). A reload held
    // back for its interval runs when the project clock gets there.
    [[nodiscard]] bool settled()
    {
        for (int round = 0; round < 20; ++round) {
            const bool calm = QTest::qWaitFor(
                [this] {
                    const SyncChannel *channel = m_app->state->syncChannel();
                    return !channel
                           || (channel->framesReceived() >= m_framesPushed && !m_app->state->liveReloadRunning());
                },
                20000);
            if (!calm)
                return false;
            if (!m_app->state->liveReloadWaiting())
                return true;
            m_app->clock->advance(AppState::kLiveReloadIntervalMs);
        }
        return false;
    }

    [[nodiscard]] int requestsTo(const QByteArray &method, const QString &path)
    {
        return int(server().requestsTo(method, path).size());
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
            (void)QTest::qWaitFor([&] { return notified.count() >= awaited || m_app->state->liveReloadWaiting(); },
                                  5000);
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
        QCOMPARE(notificationsFor(
                     liveEvent(QStringLiteral("books"), {{QStringLiteral("origin"), m_app->state->deviceId()}})),
                 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kOther}})), 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("hello"))), 0);
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("something_new"))), 0);
        QCOMPARE(bookRequests(), before);
    }

    // A burst of events while a reload runs: one reload in flight per kind,
    // and one more for everything that arrived meanwhile, once the interval
    // since the first has passed on the project clock.
    void eventBurstCoalescesIntoOneReloadPerKind()
    {
        const QString booksPath = QStringLiteral("/children/c1/books");
        m_app->clock->advance(AppState::kLiveReloadIntervalMs);  // past the sign-in's reloads
        const int booksBefore = requestsTo("GET", booksPath);
        const int meBefore = requestsTo("GET", QStringLiteral("/me"));
        m_app->family->holdPaths = {QStringLiteral("/children/{id}/books"), QStringLiteral("/me")};
        for (int i = 0; i < 5; ++i) {
            push(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kChild}}));
            push(liveEvent(QStringLiteral("settings")));
        }
        QTRY_COMPARE(m_app->state->syncChannel()->framesReceived(), m_framesPushed);
        QTRY_COMPARE(server().heldCount(), 2);
        QCOMPARE(requestsTo("GET", booksPath), booksBefore + 1);
        QCOMPARE(requestsTo("GET", QStringLiteral("/me")), meBefore + 1);

        m_app->family->holdPaths.clear();
        server().releaseHeld();
        // Both runs end (the full one with its own books reload); the next
        // ones wait for the interval.
        QTRY_VERIFY(!m_app->state->liveReloadRunning() && m_app->state->liveReloadWaiting());
        QCOMPARE(requestsTo("GET", booksPath), booksBefore + 2);
        QCOMPARE(requestsTo("GET", QStringLiteral("/me")), meBefore + 1);

        m_app->clock->advance(AppState::kLiveReloadIntervalMs);
        QVERIFY(settled());
        QCOMPARE(requestsTo("GET", booksPath), booksBefore + 4);
        QCOMPARE(requestsTo("GET", QStringLiteral("/me")), meBefore + 2);
        QVERIFY(m_app->state->signedIn());
    }

    // A hostile server floods the channel: the reloads keep to one per
    // interval and kind, and the change of the last event is not missed.
    void floodOfEventsCostsOneReloadPerInterval()
    {
        const QString booksPath = QStringLiteral("/children/c1/books");
        const int booksBefore = requestsTo("GET", booksPath);
        const int meBefore = requestsTo("GET", QStringLiteral("/me"));
        const int revisionBefore = m_app->state->devicesRevision();

        // 10 s of project time, 40 events every 100 ms of it.
        constexpr int kSteps = 100;
        for (int step = 0; step < kSteps; ++step) {
            if (step == kSteps - 1)  // the last events carry a change
                m_app->family->books[kChild] = QJsonArray{
                    FakeBookServer::draftRecord(kChild, QStringLiteral("late"), 1)};
            for (int i = 0; i < 10; ++i) {
                push(liveEvent(QStringLiteral("books"), {{QStringLiteral("childId"), kChild}}));
                push(liveEvent(QStringLiteral("children")));
                push(liveEvent(QStringLiteral("devices")));
                push(liveEvent(QStringLiteral("collectibles")));
            }
            QTRY_COMPARE_WITH_TIMEOUT(m_app->state->syncChannel()->framesReceived(), m_framesPushed, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->state->liveReloadRunning(), 20000);
            m_app->clock->advance(100);
        }
        QVERIFY(settled());

        // At most one run a kind per 2 s over 10 s (and the one after the flood).
        const int maxRuns = kSteps * 100 / AppState::kLiveReloadIntervalMs + 1;
        const int fullRuns = requestsTo("GET", QStringLiteral("/me")) - meBefore;
        const int booksRuns = requestsTo("GET", booksPath) - booksBefore - fullRuns;  // each full run reads books too
        QVERIFY2(fullRuns >= 1 && fullRuns <= maxRuns, qPrintable(QString::number(fullRuns)));
        QVERIFY2(booksRuns >= 1 && booksRuns <= maxRuns, qPrintable(QString::number(booksRuns)));
        const int bumps = m_app->state->devicesRevision() - revisionBefore;
        QVERIFY2(bumps >= 1 && bumps <= maxRuns, qPrintable(QString::number(bumps)));
        QVERIFY(m_app->state->bookById(QStringLiteral("late")));
        QVERIFY(m_app->state->signedIn());
    }

    // The first hello follows the refresh that opened the channel; a hello
    // after a reconnection reads the books again, once per interval however
    // often the server drops the connection.
    void reconnectionReloadsTheBooksOnly()
    {
        const QString booksPath = QStringLiteral("/children/c1/books");
        m_app->clock->advance(AppState::kLiveReloadIntervalMs);
        const int before = requestsTo("GET", booksPath);
        for (int drop = 0; drop < 3; ++drop) {
            server().wsDrop();
            QTRY_VERIFY(!m_app->state->syncChannel()->authenticated());
            m_app->clock->advance(1000 << drop);  // the back-off
            QTRY_VERIFY_WITH_TIMEOUT(m_app->state->syncChannel()->authenticated(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->state->liveReloadRunning(), 20000);
        }
        // 1 s, 2 s and 4 s apart: the second hello came within the interval of
        // the first and waited; the third ran on its own.
        m_framesPushed = m_app->state->syncChannel()->framesReceived();
        QVERIFY(settled());
        const int reloads = requestsTo("GET", booksPath) - before;
        QVERIFY2(reloads >= 2 && reloads <= 3, qPrintable(QString::number(reloads)));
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
        // The sign-in page says why.
        QCOMPARE(m_app->state->signOutNotice(), std::optional<QString>(AppState::kSessionExpiredNotice));
    }

    void deviceEventsRaiseTheRevision()
    {
        const int revision = m_app->state->devicesRevision();
        QCOMPARE(notificationsFor(liveEvent(QStringLiteral("devices")), 1), 1);
        QCOMPARE(m_app->state->devicesRevision(), revision + 1);

        const auto meRequests = [this] { return server().requestsTo("GET", QStringLiteral("/me")).size(); };
        const auto before = meRequests();
        push(liveEvent(QStringLiteral("device_mode"), {{QStringLiteral("deviceId"), QStringLiteral("dev-other")}}));
        QVERIFY(settled());
        QCOMPARE(m_app->state->devicesRevision(), revision + 2);
        QCOMPARE(meRequests(), before);
        push(liveEvent(QStringLiteral("device_mode"), {{QStringLiteral("deviceId"), m_app->state->deviceId()}}));
        QVERIFY(settled());
        QCOMPARE(m_app->state->devicesRevision(), revision + 3);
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
        push(liveEvent(QStringLiteral("usage"),
                       {{QStringLiteral("childId"), kOther}, {QStringLiteral("activeSeconds"), 50}}));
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

    // Only an event that plainly says so lifts a rest order or signs the
    // device out (a parent removed it): the same keys with values of another
    // type open and close nothing.
    void unplainEventsOpenAndCloseNothing_data()
    {
        QTest::addColumn<QJsonObject>("event");
        const auto usage = [](const QJsonValue &minutes) {
            return liveEvent(QStringLiteral("usage"),
                             {{QStringLiteral("childId"), kChild}, {QStringLiteral("extensionMinutes"), minutes}});
        };
        const auto command = [](const QJsonValue &value) {
            return liveEvent(QStringLiteral("command"), {{QStringLiteral("command"), value}});
        };
        QTest::newRow("extension null") << usage(QJsonValue::Null);
        QTest::newRow("extension as text") << usage(QStringLiteral("15"));
        QTest::newRow("extension true") << usage(true);
        QTest::newRow("sign-out in a list") << command(QJsonArray{QStringLiteral("signout")});
        QTest::newRow("sign-out as an object") << command(QJsonObject{{QStringLiteral("signout"), true}});
    }
    void unplainEventsOpenAndCloseNothing()
    {
        QFETCH(QJsonObject, event);
        push(liveEvent(QStringLiteral("command"), {{QStringLiteral("command"), QStringLiteral("rest")}}));
        QTRY_VERIFY(m_app->state->restRequested());
        QSignalSpy commands(m_app->state.get(), &AppState::commands);
        push(event);
        QVERIFY(settled());
        QVERIFY(m_app->state->restRequested());
        QVERIFY(m_app->state->signedIn());
        QVERIFY(m_app->state->syncChannel());
        QCOMPARE(commands.count(), 0);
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
        QCOMPARE(m_app->state->signOutNotice(), std::optional<QString>(AppState::kSignedOutRemotelyNotice));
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
        const QJsonObject body =
            server().requestsTo("POST", QStringLiteral("/devices/me/state")).first().json().toObject();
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
        const QString renewed = FakeFamilyBackend::makeToken(4102444800, QStringLiteral("guardian"),
                                                             QStringLiteral("renewed"));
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

}  // namespace tst_app_state_live

#include "tst_app_state_live.moc"
