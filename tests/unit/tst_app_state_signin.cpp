// Sign-in, the stored token, its renewal and the start-up refresh against the
// fake family backend.
#include "data/app_state.h"

#include "app_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include "log_capture.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <QTest>

#include <memory>

namespace tst_app_state_signin {

namespace {

// The fixture's secure store is read and seeded under kTokenKey directly, so it has to equal the
// key the application itself uses: a start with a seeded token only signs in if both agree.
const QString kPhone = QStringLiteral("13800000000");
const QString kTokenKey = QStringLiteral("vellowen.token");

}  // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so
// nothing stored by one reaches the next. Waits and time-outs of the application run on the
// fixture's clock: a test that needs time to pass has to advance it, while the QTRY macros and
// qWaitFor only spin the event loop for replies.
class TestAppStateSignIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;
    // Borrowed from m_app, which owns the backend; it is valid only from init() to cleanup().
    FakeFamilyBackend *m_backend = nullptr;

    // Token expiries are built from the fixture's clock and not from the system time, so a token
    // made "6 days" ahead is that far ahead for the application too.
    qint64 nowSeconds() const { return m_app->clock->now().toSecsSinceEpoch(); }

    // The application (re)started on this device: a new state, loaded. The
    // fixture keeps it; the one before goes.
    AppState *loadedState()
    {
        // A pointer returned by an earlier call dangles after this. Tests that start the
        // application twice therefore fetch the state again.
        m_app->restart();
        return m_app->state.get();
    }

    // Started and signed in with the code; the live channel's hello and the
    // reload it starts have passed.
    AppState *signedInState()
    {
        // The restart has to come first, because signIn() works on the state the fixture holds at
        // that moment. Its result is not checked here; tests that depend on it check signedIn()
        // themselves.
        AppState *state = loadedState();
        m_app->signIn();
        return state;
    }

    // With nothing stored this gives an empty string, so comparing it with a real token also
    // proves that an entry exists.
    QString storedToken() { return m_app->platform->secureStore().entries().value(kTokenKey); }
    QJsonObject storedDocument()
    {
        // An absent or unreadable document becomes an empty object, in which every value is
        // undefined and toArray() gives an empty array.
        return QJsonDocument::fromJson(m_app->platform->preferences().entries().value(AppState::kStateKey).toUtf8())
            .object();
    }

private slots:
    void init()
    {
        m_app = std::make_unique<AppFixture>();
        m_backend = m_app->family.get();
        // The order matters: c1 comes first, is the child expected to be active after a plain
        // sign-in, and is the one the later tests keep when they cut the list to at(0).
        m_backend->addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"));
        m_backend->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
    }

    void cleanup()
    {
        // The borrowed pointer is dropped before its owner, so it never points at a destroyed
        // backend.
        m_backend = nullptr;
        m_app.reset();
    }

    void signInByCodeStoresTokenAndDocument()
    {
        // Capturing starts before the state is created, so the checks at the end cover the start
        // and the whole sign-in.
        LogCapture log;
        auto state = loadedState();
        QVERIFY(runTask(state->requestSms(kPhone)).ok());
        const TaskOutcome outcome = runTask(state->loginWithCode(kPhone, m_backend->smsCode));
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));

        const QString token = m_backend->loginToken.toString();
        // The token has to arrive in two places: the secure store, for the next start, and the
        // Api, for the requests of this run.
        QCOMPARE(storedToken(), token);
        QCOMPARE(m_app->api->token(), std::optional<QString>(token));
        QCOMPARE(state->phone(), std::optional<QString>(kPhone));
        QVERIFY(state->signedIn());
        QVERIFY(state->consentAt());
        QCOMPARE(state->children().size(), 2);
        QCOMPARE(state->activeChildId(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(state->settings().limit, 30);
        QCOMPARE(state->config().modelName(), std::optional<QString>(QStringLiteral("测试模型")));
        // No device record on the server yet: this one registered itself.
        QVERIFY(state->device());
        QCOMPARE(m_backend->server().requestsTo("POST", QStringLiteral("/devices/me")).size(), 1);

        const QJsonObject login =
            m_backend->server().requestsTo("POST", QStringLiteral("/auth/login")).at(0).json().toObject();
        QCOMPARE(login.value(QLatin1String("deviceId")).toString(), state->deviceId());
        QCOMPARE(login.value(QLatin1String("deviceName")).toString(), Api::deviceName());
        QCOMPARE(login.value(QLatin1String("platform")).toString(), Api::platform());
        QCOMPARE(login.value(QLatin1String("termsAccepted")), QJsonValue(true));

        // The document is read after the event loop had a turn, so a save that was only scheduled
        // by the sign-in has been carried out.
        QCoreApplication::processEvents();
        const QJsonObject document = storedDocument();
        QCOMPARE(document.value(QLatin1String("phone")).toString(), kPhone);
        QCOMPARE(document.value(QLatin1String("children")).toArray().size(), 2);

        // Neither the token nor the SMS code may appear in the log, whatever else is written
        // there.
        QVERIFY2(!log.text().contains(token), qPrintable(log.text()));
        QVERIFY(!log.text().contains(m_backend->smsCode));
    }

    void signInWithoutUsableTokenChangesNothing_data()
    {
        // The column holds a QJsonValue and not a string because the rows differ in JSON type:
        // null, an empty string and a number. In each case the login request itself succeeds, and
        // only the token in its reply cannot be used.
        QTest::addColumn<QJsonValue>("token");
        QTest::newRow("null") << QJsonValue();
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("number") << QJsonValue(42);
    }

    void signInWithoutUsableTokenChangesNothing()
    {
        QFETCH(QJsonValue, token);
        m_backend->loginToken = token;
        auto state = loadedState();
        // Counted after loading, so that a write made by the start itself is not taken for one
        // made by the failed sign-in.
        const int writes = m_app->platform->preferences().writeCount(AppState::kStateKey);
        const TaskOutcome outcome = runTask(state->loginWithCode(kPhone, m_backend->smsCode));
        QVERIFY(outcome.error);
        QVERIFY(outcome.error->status() != 0);
        QVERIFY(!state->signedIn());
        QVERIFY(!state->phone());
        QVERIFY(!m_app->api->token());
        QVERIFY(m_app->platform->secureStore().entries().isEmpty());
        // The sign-in stops at the unusable token, before the account is asked for.
        QCOMPARE(m_backend->server().requestsTo("GET", QStringLiteral("/me")).size(), 0);
        // Pending events run before the second count; without this a save still waiting in the
        // event loop would go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(m_app->platform->preferences().writeCount(AppState::kStateKey), writes);
    }

    void wrongCodeReachesTheCaller()
    {
        auto state = loadedState();
        const TaskOutcome outcome = runTask(state->loginWithCode(kPhone, QStringLiteral("000000")));
        QVERIFY(outcome.error);
        // Both the status and the server's own text have to come through unchanged, since the
        // caller gets nothing else to show.
        QCOMPARE(outcome.error->status(), 400);
        QCOMPARE(outcome.error->message(), QStringLiteral("验证码不正确"));
        QVERIFY(!state->signedIn());
    }

    void restartWithStoredTokenRefreshesBeforeFirstFrame()
    {
        // Thirty days ahead is well outside the seven days in which renewalOnResume expects a
        // renewal, so the stored token stays the same. The backend did not issue it through a
        // login and has to be told to accept it.
        const QString token = FakeFamilyBackend::makeToken(nowSeconds() + 30 * 86400);
        m_backend->acceptToken(token);
        // With a device record already on the server the start must not register another one,
        // which the count of POST requests below confirms. In signInByCodeStoresTokenAndDocument
        // there is no record and exactly one is sent.
        m_backend->device = QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}};
        m_app->platform->secureStore().setEntry(kTokenKey, token);

        auto state = loadedState();
        QCOMPARE(m_app->api->token(), std::optional<QString>(token));
        // Only a token was put in place, no document with a phone number; the state then reports
        // kRemotePhone instead.
        QCOMPARE(state->phone(), std::optional<QString>(AppState::kRemotePhone));
        QVERIFY(state->signedIn());
        QCOMPARE(state->children().size(), 2);
        QCOMPARE(state->device()->value(QLatin1String("id")).toString(), QStringLiteral("d1"));
        QVERIFY(state->online());
        QCOMPARE(m_backend->server().requestsTo("POST", QStringLiteral("/devices/me")).size(), 0);
        // Every REST request carried this device's id (the live channel's
        // upgrade, which may already be under way, authenticates otherwise).
        for (const FakeRequest &request : m_backend->server().requests()) {
            if (request.path == QLatin1String("/ws"))
                continue;
            QCOMPARE(QString::fromUtf8(request.header("X-Device-Id")), state->deviceId());
        }
        QCoreApplication::processEvents();
        QCOMPARE(storedDocument().value(QLatin1String("children")).toArray().size(), 2);
    }

    void unauthorisedAtStartSignsOut()
    {
        QVERIFY(signedInState()->signedIn());
        // The state goes before the tokens are revoked, so no running state can react to the
        // revocation and the sign-out below is the work of the next start.
        m_app->state.reset();  // the application closes
        m_backend->revokeAllTokens();
        auto state = loadedState();
        QVERIFY(!state->signedIn());
        QVERIFY(!m_app->api->token());
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
        QVERIFY(state->children().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(storedDocument().value(QLatin1String("children")).toArray().isEmpty());
        // This demands an explicit null: for a key that is not there QJsonObject gives an
        // undefined value, and isNull() is false for that. The document must therefore have been
        // saved again, not just removed.
        QVERIFY(storedDocument().value(QLatin1String("phone")).isNull());
    }

    void networkFailureAtStartMarksOffline()
    {
        QVERIFY(signedInState()->signedIn());
        m_app->state.reset();  // the application closes
        // It starts again where the network is down.
        Api unreachable(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
        // This state replaces the fixture's, with another Api but the same stored data. It is
        // declared after the Api it points to and so is destroyed before it.
        auto state = std::make_unique<AppState>(ReleaseConfig::defaults(), &unreachable);
        runTask(state->load());
        // An unreachable server says nothing about the session, so token and children stay. Only a
        // refusal, as in unauthorisedAtStartSignsOut, clears them.
        QVERIFY(!state->online());
        QVERIFY(state->signedIn());
        QCOMPARE(state->children().size(), 2);
        QCOMPARE(storedToken(), m_backend->loginToken.toString());
    }

    // A server that takes the connection and never answers: the first
    // screen waits a moment at most and comes from the stored state; the
    // refresh ends with the first request's time-out, without asking the rest.
    void silentServerAtStartWaitsAMomentAtMost()
    {
        QVERIFY(signedInState()->signedIn());
        m_app->state.reset();  // the application closes
        Api silent(m_backend->server().silentBaseUrl());
        AppState state(ReleaseConfig::defaults(), &silent);
        // RunningTask keeps the load going while the test moves the clock. loadedState() would not
        // do here, as it hands the state back only once loading is over.
        RunningTask loading(state.load());
        // The clock may move only once the request is out; otherwise the advance below could pass
        // before there is anything to wait for.
        QTRY_COMPARE(m_backend->server().silentConnectionCount(), 1);
        QVERIFY(!loading.done());

        // One millisecond short of the limit the load must still be waiting, and the next single
        // millisecond must end it. Together the two steps pin the limit exactly.
        m_app->clock->advance(AppState::kStartRefreshWaitMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!loading.done());
        m_app->clock->advance(1);
        QVERIFY(loading.wait());
        QVERIFY(loading.outcome().ok());
        QVERIFY(state.signedIn());
        QCOMPARE(state.children().size(), 2);
        // The load has ended but the refresh has not: it goes on behind the first screen with its
        // request still open.
        QVERIFY(state.startupRefreshRunning());

        // The first request times out: the server is unreachable, and the
        // PIN status and the account are not asked after it.
        m_app->clock->advance(Api::kDefaultTimeoutMs);
        QTRY_VERIFY(!state.startupRefreshRunning());
        QVERIFY(!state.online());
        QVERIFY(state.signedIn());
        QCOMPARE(m_backend->server().silentConnectionCount(), 1);
        QCOMPARE(storedToken(), m_backend->loginToken.toString());
    }

    // A slow server: the first screen does not wait for it, and the refresh
    // lands behind it when the answers come.
    void slowServerAtStartRefreshesBehindTheFirstScreen()
    {
        QVERIFY(signedInState()->signedIn());
        m_app->state.reset();
        // The server now has one child while the stored document has two, so the size of the list
        // tells whether the data shown is stored or fresh.
        m_backend->children = QJsonArray{m_backend->children.at(0)};  // 豆豆 went meanwhile
        m_backend->holdPaths = {QStringLiteral("/me")};
        auto state = std::make_unique<AppState>(ReleaseConfig::defaults(), m_app->api.get());
        RunningTask loading(state->load());
        QTRY_COMPARE(m_backend->server().heldCount(), 1);
        m_app->clock->advance(AppState::kStartRefreshWaitMs);
        QVERIFY(loading.wait());
        QCOMPARE(state->children().size(), 2);  // the stored family
        // Attached after the load has finished, so it counts only what the late refresh announces.
        QSignalSpy notified(state.get(), &AppState::notified);
        // Cleared before the release, so that a further request for the same path is answered and
        // not held in turn.
        m_backend->holdPaths.clear();
        m_backend->server().releaseHeld();
        QTRY_VERIFY(!state->startupRefreshRunning());
        QVERIFY(notified.count() >= 1);
        QCOMPARE(state->children().size(), 1);
        QVERIFY(state->online());
        // The state uses the fixture's Api, so the fixture takes it over and cleanup() ends both
        // together.
        m_app->state = std::move(state);
    }

    // Out of reach at start, back later: the refresh is tried again on the
    // project clock and the family's data comes, with the live channel.
    void serverBackAfterAnOfflineStartRefreshes()
    {
        QVERIFY(signedInState()->signedIn());
        m_app->state.reset();
        m_backend->holdPaths = {QStringLiteral("/config")};
        auto state = std::make_unique<AppState>(ReleaseConfig::defaults(), m_app->api.get());
        RunningTask loading(state->load());
        QTRY_COMPARE(m_backend->server().heldCount(), 1);
        m_app->clock->advance(AppState::kStartRefreshWaitMs);
        QVERIFY(loading.wait());
        // The wait has already used part of the time-out, so only the rest is added: together the
        // two advances make exactly kDefaultTimeoutMs since the request went out. This needs the
        // time-out to be longer than the start wait.
        m_app->clock->advance(Api::kDefaultTimeoutMs - AppState::kStartRefreshWaitMs);
        QTRY_VERIFY(!state->startupRefreshRunning());
        QVERIFY(!state->online());
        QVERIFY(!state->syncChannel());

        m_backend->holdPaths.clear();
        m_backend->children = QJsonArray{m_backend->children.at(0)};
        // The delay before the retry counts from the failed refresh. One millisecond early nothing
        // may run, and events are processed first so that a timer already due would have shown
        // itself.
        m_app->clock->advance(AppState::kStartRefreshRetryFirstMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!state->startupRefreshRunning());
        m_app->clock->advance(1);
        QTRY_VERIFY(state->online());
        // Being online can be reported before the refresh has finished, so the child list is
        // compared only after both.
        QTRY_VERIFY(!state->startupRefreshRunning());
        QCOMPARE(state->children().size(), 1);
        QVERIFY(state->syncChannel());
        m_app->state = std::move(state);
    }

    // The sign-in page says why when the server signed the device out.
    void automaticSignOutSaysWhy()
    {
        QVERIFY(signedInState()->signedIn());
        // A normal sign-in leaves no notice, which makes the one found after the restart the
        // result of the refused token.
        QVERIFY(!m_app->state->signOutNotice());
        m_app->state.reset();
        m_backend->revokeAllTokens();
        auto state = loadedState();
        QVERIFY(!state->signedIn());
        QCOMPARE(state->signOutNotice(), std::optional<QString>(AppState::kSessionExpiredNotice));
        // Signing in again clears it.
        QVERIFY(m_app->signIn());
        QVERIFY(!state->signOutNotice());
    }

    void pairingBindsTheChild()
    {
        // c2 is the second child. Had c1 been used, the active child would look right even if the
        // binding were ignored, because c1 is the choice after a plain sign-in.
        m_backend->pairChildId = QStringLiteral("c2");
        auto state = loadedState();
        const TaskOutcome outcome = runTask(state->pairWithCode(m_backend->pairCode));
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QCOMPARE(state->phone(), std::optional<QString>(AppState::kChildDevicePhone));
        QCOMPARE(state->boundChildId(), std::optional<QString>(QStringLiteral("c2")));
        QCOMPARE(state->activeChildId(), std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(state->intro());
        QCOMPARE(storedToken(), m_backend->pairToken.toString());
        const QJsonObject body =
            m_backend->server().requestsTo("POST", QStringLiteral("/auth/pair")).at(0).json().toObject();
        QCOMPARE(body.value(QLatin1String("name")).toString(), Api::deviceName());
        QCOMPARE(body.value(QLatin1String("platform")).toString(), Api::platform());
        QCOMPARE(body.value(QLatin1String("deviceId")).toString(), state->deviceId());
    }

    void renewalOnResume_data()
    {
        // A renewal is asked for when a guardian token has less than seven days left. Seven days
        // are 604800 seconds: the row with 604801 is not asked, the one with 518400 is. A token
        // that has already expired is asked for as well, and one of device scope is not, even with
        // a single day left.
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("asked");
        QTest::newRow("8 days") << qint64(8 * 86400) << QStringLiteral("guardian") << false;
        QTest::newRow("7 days and a second") << qint64(7 * 86400 + 1) << QStringLiteral("guardian") << false;
        QTest::newRow("6 days") << qint64(6 * 86400) << QStringLiteral("guardian") << true;
        QTest::newRow("expired yesterday") << qint64(-86400) << QStringLiteral("guardian") << true;
        QTest::newRow("device scope") << qint64(86400) << QStringLiteral("device") << false;
    }

    void renewalOnResume()
    {
        QFETCH(qint64, expiresIn);
        QFETCH(QString, scope);
        QFETCH(bool, asked);
        const QString token = FakeFamilyBackend::makeToken(nowSeconds() + expiresIn, scope);
        m_backend->loginToken = token;
        auto state = signedInState();
        const QString renewed = FakeFamilyBackend::makeToken(nowSeconds() + 60 * 86400);
        // Set only after the sign-in, so that no reply during the sign-in can already bring the
        // new token.
        m_backend->renewedToken = renewed;
        // The log is emptied so that requests made by the sign-in do not count towards the number
        // of /me requests below.
        m_backend->server().clearLog();

        QVERIFY(runTask(state->checkLoginOnResume()).ok());
        QCOMPARE(m_backend->server().requestsTo("GET", QStringLiteral("/me")).size(), asked ? 1 : 0);
        const QString expected = asked ? renewed : token;
        QCOMPARE(storedToken(), expected);
        QCOMPARE(m_app->api->token(), std::optional<QString>(expected));
    }

    void renewalIgnoresUnusableReplies_data()
    {
        QTest::addColumn<QJsonValue>("renewed");
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("number") << QJsonValue(3);
        // Undefined means that the field is left out of the reply altogether; the test body then
        // skips the insert.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    }

    void renewalIgnoresUnusableReplies()
    {
        QFETCH(QJsonValue, renewed);
        // One day left is inside the renewal window, so the request is certain to be made and its
        // reply is what decides the outcome.
        const QString token = FakeFamilyBackend::makeToken(nowSeconds() + 86400);
        m_backend->loginToken = token;
        auto state = signedInState();
        QJsonObject me = m_backend->meReply();
        if (!renewed.isUndefined())
            me.insert(QStringLiteral("renewedToken"), renewed);
        // This reply serves one request only. It is queued after the sign-in so that the resume
        // check takes it and not a request of the sign-in.
        m_backend->server().once("GET", QStringLiteral("/me"), FakeReply::json(me));
        QVERIFY(runTask(state->checkLoginOnResume()).ok());
        QCOMPARE(storedToken(), token);
        QCOMPARE(m_app->api->token(), std::optional<QString>(token));
    }

    void secondRenewalInARowIsSkipped()
    {
        const QString token = FakeFamilyBackend::makeToken(nowSeconds() + 86400);
        m_backend->loginToken = token;
        auto state = signedInState();
        const QString first = FakeFamilyBackend::makeToken(nowSeconds() + 50 * 86400, QStringLiteral("guardian"),
                                                           QStringLiteral("one"));
        const QString second = FakeFamilyBackend::makeToken(nowSeconds() + 60 * 86400, QStringLiteral("guardian"),
                                                            QStringLiteral("two"));
        // Two replies are queued with different tokens. If the second check asked the server too,
        // it would get the second token, and the stored value and the number of writes would show
        // it.
        QJsonObject me = m_backend->meReply();
        me.insert(QStringLiteral("renewedToken"), first);
        m_backend->server().once("GET", QStringLiteral("/me"), FakeReply::json(me));
        me.insert(QStringLiteral("renewedToken"), second);
        m_backend->server().once("GET", QStringLiteral("/me"), FakeReply::json(me));
        // The delay keeps the first renewal's write open on the fixture's clock while the second
        // check is already running.
        m_app->platform->secureStore().setDelayMs(50);

        RunningTask one(state->checkLoginOnResume());
        RunningTask two(state->checkLoginOnResume());
        QVERIFY(QTest::qWaitFor([&] {
            // The condition moves the clock by 50 ms each time it is evaluated, so delayed store
            // operations keep finishing until both tasks are done.
            m_app->clock->advance(50);
            return one.outcome().done && two.outcome().done;
        }));
        QCOMPARE(storedToken(), first);
        QCOMPARE(m_app->api->token(), std::optional<QString>(first));
        const QStringList writes = m_app->platform->secureStore().log().filter(QStringLiteral("write"));
        QCOMPARE(writes.size(), 2);  // the sign-in and the first renewal
    }

    void meReplyAfterSignOutIsDropped()
    {
        auto state = signedInState();
        // The sign-in registers the device with a POST to /devices/me. Without clearing, that
        // request would spoil the count of zero below.
        m_backend->server().clearLog();
        m_backend->renewedToken = FakeFamilyBackend::makeToken(nowSeconds() + 60 * 86400);
        m_backend->holdPaths.insert(QStringLiteral("/me"));

        RunningTask refresh(state->refreshAll());
        // The sign-out may start only when the /me request is being held; this guarantees that the
        // reply arrives after the session has ended.
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        QVERIFY(runTask(state->signedOut()).ok());
        m_backend->server().releaseHeld();
        QVERIFY(refresh.wait());

        QVERIFY(!state->signedIn());
        QVERIFY(state->children().isEmpty());
        QVERIFY(!m_app->api->token());
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
        // A refresh that finds its session gone must also stop there and not go on to register the
        // device.
        QCOMPARE(m_backend->server().requestsTo("POST", QStringLiteral("/devices/me")).size(), 0);
        QCoreApplication::processEvents();
        QVERIFY(storedDocument().value(QLatin1String("children")).toArray().isEmpty());
    }

    void renewalAfterSignOutIsDropped()
    {
        // One day left makes the resume check ask for a renewal, which is needed to have a request
        // to hold.
        m_backend->loginToken = FakeFamilyBackend::makeToken(nowSeconds() + 86400);
        auto state = signedInState();
        m_backend->renewedToken = FakeFamilyBackend::makeToken(nowSeconds() + 60 * 86400);
        m_backend->holdPaths.insert(QStringLiteral("/me"));
        RunningTask resume(state->checkLoginOnResume());
        QVERIFY(QTest::qWaitFor([&] { return m_backend->server().heldCount() == 1; }, 5000));
        QVERIFY(runTask(state->signedOut()).ok());
        m_backend->server().releaseHeld();
        QVERIFY(resume.wait());
        // The dropped reply is no error for the caller, and the late token may not bring back the
        // entry that the sign-out removed.
        QVERIFY(resume.outcome().ok());
        QVERIFY(!m_app->api->token());
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
    }

    void unauthorisedOnResumeSignsOut()
    {
        m_backend->loginToken = FakeFamilyBackend::makeToken(nowSeconds() + 86400);
        auto state = signedInState();
        m_backend->revokeAllTokens();
        // The refusal is dealt with inside the check: the task itself succeeds, and the sign-out
        // is complete when it returns.
        QVERIFY(runTask(state->checkLoginOnResume()).ok());
        QVERIFY(!state->signedIn());
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
    }

    // The server forgot the session: the first screen request refused with
    // 401 signs this device out (the router then leads to sign-in), keeping a
    // draft with unsynced changes aside; the caller still hears its error.
    // A refusal of a token this device no longer holds changes nothing.
    void aRefusedSessionOnAnyRequestSignsOut()
    {
        auto state = signedInState();
        auto draft = std::make_shared<Book>();
        draft->id = QStringLiteral("d-kept");
        draft->child = QStringLiteral("c1");
        draft->life = BookLifecycle::draft;
        draft->draftSyncDirty = true;
        state->books() << draft;
        // Copied now because the Api forgets it on sign-out, and the last step needs the old
        // value.
        const QString token = *m_app->api->token();

        // Another token refused (a request from before a new sign-in): nothing.
        m_app->api->sessionRefused(QStringLiteral("an-older-token"));
        QCoreApplication::processEvents();
        QVERIFY(state->signedIn());

        m_backend->revokeAllTokens();
        // The wrapper drops the list that listDevices() returns, as only its error matters here.
        // The state is passed as a parameter, which is copied into the coroutine's frame, so it
        // does not depend on the lambda object.
        const TaskOutcome listing = runTask([](AppState *app) -> QCoro::Task<> { co_await app->listDevices(); }(state));
        QVERIFY(listing.error);
        QCOMPARE(listing.error->status(), 401);
        // The caller gets its 401 independently of the sign-out, which may finish a little later
        // and is therefore waited for.
        QVERIFY(QTest::qWaitFor([&] { return !state->signedIn(); }, 5000));
        QVERIFY(!m_app->api->token());
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
        const QJsonArray kept = state->keptDrafts().value(QLatin1String("books")).toArray();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().toObject().value(QLatin1String("id")).toString(), QStringLiteral("d-kept"));

        // Later refusals of the old token find nobody signed in.
        m_app->api->sessionRefused(token);
        QCoreApplication::processEvents();
        QVERIFY(!state->signedIn());
    }

    void tokenWritesRunInOrderAndSurviveFailures()
    {
        auto state = loadedState();
        m_app->platform->secureStore().setFailing(true);
        const TaskOutcome failed = runTask(state->storeToken(QStringLiteral("a")));
        // Either kind of failure will do, since an error of the secure store need not be an Api
        // error.
        QVERIFY(!failed.otherError.isEmpty() || failed.error);
        // The store works again from here on. The three writes that follow show that one failed
        // write does not block those queued after it.
        m_app->platform->secureStore().setFailing(false);

        // With 100 ms for each operation the three calls below are all queued before the first has
        // finished, so their order is really put to the test.
        m_app->platform->secureStore().setDelayMs(100);
        RunningTask first(state->storeToken(QStringLiteral("b")));
        RunningTask clear(state->storeToken(std::nullopt));
        RunningTask last(state->storeToken(QStringLiteral("c")));
        // Waiting for the last one is enough only if they run in order; the outcomes of the other
        // two are checked separately afterwards.
        QVERIFY(QTest::qWaitFor([&] {
            m_app->clock->advance(100);
            return last.outcome().done;
        }));
        QVERIFY(first.outcome().ok() && clear.outcome().ok() && last.outcome().ok());
        QCOMPARE(storedToken(), QStringLiteral("c"));
        const QStringList log = m_app->platform->secureStore().log();
        const int b = log.indexOf(QRegularExpression(QStringLiteral("^write .*=b$")));
        const int removed = log.indexOf(QRegularExpression(QStringLiteral("^remove .*")));
        const int c = log.indexOf(QRegularExpression(QStringLiteral("^write .*=c$")));
        // indexOf() gives -1 when nothing matches, so the chain also proves that all three entries
        // exist. If the removal were absent, for example, b < removed would fail with b at 0 or
        // above.
        QVERIFY2(b >= 0 && b < removed && removed < c, qPrintable(log.join(QLatin1String(" | "))));
    }

    void closeAccountRemovesEverything()
    {
        auto state = signedInState();
        const QString deviceId = state->deviceId();
        QVERIFY(runTask(state->closeAccount()).ok());
        QVERIFY(m_backend->closed);
        QCOMPARE(m_backend->server().requestsTo("POST", QStringLiteral("/account/close")).size(), 1);
        QVERIFY(!m_app->platform->preferences().entries().contains(AppState::kStateKey));
        QVERIFY(!m_app->platform->secureStore().entries().contains(kTokenKey));
        // The device id is the one thing that outlives the account. The restart below has to find
        // this same id and not make a new one.
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kDeviceIdKey), deviceId);
        m_app->state.reset();

        auto again = loadedState();
        QCOMPARE(again->deviceId(), deviceId);
        QVERIFY(!again->signedIn());
    }

    void failedCloseChangesNothing()
    {
        auto state = signedInState();
        // Only this path fails, with status 500 and a text that must reach the caller. As the
        // server did not close the account, the session, the children and the token all have to
        // stay.
        m_backend->server().setErrorForPath(QStringLiteral("/account/close"), 500,
                                            QJsonObject{{QStringLiteral("message"), QStringLiteral("稍后再试")}});
        const TaskOutcome outcome = runTask(state->closeAccount());
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->message(), QStringLiteral("稍后再试"));
        QVERIFY(state->signedIn());
        QCOMPARE(state->children().size(), 2);
        QVERIFY(m_app->platform->secureStore().entries().contains(kTokenKey));
    }

    void exportAsksTheServer()
    {
        auto state = signedInState();
        TaskOutcome outcome;
        // The task's value is returned and its errors go into the outcome, which explains the
        // failure if there is no data.
        const auto data = runTaskFor(state->exportData(), &outcome);
        QVERIFY2(data, qPrintable(outcome.describe()));
        QCOMPARE(data->value(QLatin1String("children")).toArray().size(), 2);
    }

    void tokenClaims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        // Encodes a payload as the middle part of a token: base64 with the URL alphabet and no
        // trailing equals signs, as JSON Web Tokens have it. The rows thus differ only in the
        // JSON, not in the encoding.
        auto part = [](const QByteArray &json) {
            return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::newRow("made") << FakeFamilyBackend::makeToken(2000000000) << true;
        QTest::newRow("one part") << QStringLiteral("abc") << false;
        // The dollar sign is outside the base64 alphabet.
        QTest::newRow("not base64") << QStringLiteral("a.$$$.c") << false;
        QTest::newRow("not json") << QStringLiteral("a.") + part("nope") + QStringLiteral(".c") << false;
        QTest::newRow("array") << QStringLiteral("a.") + part("[1]") + QStringLiteral(".c") << false;
        // The byte 0xff can never occur in UTF-8. The payload otherwise looks like JSON, so it is
        // the encoding that this row tests.
        QTest::newRow("not utf-8") << QStringLiteral("a.") + part("{\"scope\":\"\xff\"}") + QStringLiteral(".c")
                                   << false;
        QTest::newRow("other scope") << QStringLiteral("a.") + part(R"({"scope":"device","exp":1})")
                                            + QStringLiteral(".c")
                                     << false;
        QTest::newRow("fraction") << QStringLiteral("a.") + part(R"({"scope":"guardian","exp":1.5})")
                                         + QStringLiteral(".c")
                                  << false;
        QTest::newRow("text exp") << QStringLiteral("a.") + part(R"({"scope":"guardian","exp":"1"})")
                                         + QStringLiteral(".c")
                                  << false;
        // 1e300 is a whole number but far beyond a 64-bit integer, whose largest value is about
        // 9.2e18, so it must be rejected and not converted.
        QTest::newRow("huge exp") << QStringLiteral("a.") + part(R"({"scope":"guardian","exp":1e300})")
                                         + QStringLiteral(".c")
                                  << false;
        // Two parts are enough, and the first is not decoded, since "a" is accepted. An expiry of
        // 1 lies long in the past and still counts as valid: the function reads the time and does
        // not judge it.
        QTest::newRow("no signature") << QStringLiteral("a.") + part(R"({"scope":"guardian","exp":1})") << true;
    }

    void tokenClaims()
    {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        // Only the presence of a result is compared, so an expired token passes like any other as
        // long as its scope and expiry can be read.
        QCOMPARE(TokenStore::expiryOf(token, QStringLiteral("guardian")).has_value(), valid);
    }
};

PELLORIA_GUILESS_TEST(TestAppStateSignIn)

}  // namespace tst_app_state_signin

#include "tst_app_state_signin.moc"
