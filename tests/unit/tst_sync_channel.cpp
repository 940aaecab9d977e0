/*
 * Drives a SyncChannel against a fake WebSocket backend and a fake clock, from connecting and
 * authenticating to heartbeats, back-off and closing. A Harness owns all three and records the
 * events and hellos the channel reports. Tests step the clock by hand to just before and then onto
 * a deadline, while socket traffic still moves in real time, so they wait for the backend or the
 * channel between steps. Every logged message is kept in a shared list, which is cleared before
 * each test and searched afterwards for the token and the auth frame.
 */
#include "data/sync_channel.h"

#include "fake_backend.h"
#include "fake_clock.h"
#include "process_memory.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <QWebSocket>

#include <algorithm>

#include <memory>

namespace tst_sync_channel {

namespace {

// cleanup() searches the log for this exact text, so it must be a string that no ordinary message
// contains.
const QString kToken = QStringLiteral("tok-3f9a-secret");
const QString kDeviceId = QStringLiteral("device-a");

// Every message logged while a test runs, so that a test can assert what was
// (and was not) written. Messages still reach Qt Test's own handler.
QStringList g_logged;
QtMessageHandler g_previousHandler = nullptr;

// Stores the message first and then passes it on to the handler that was installed before, if
// there was one.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_logged << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Text that is not a JSON object gives an empty object, so a comparison with the expected frame
// fails instead of crashing.
QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Matches only failures to connect. Lines starting with "sync connection dropped: " belong to
// connections that were open and are not counted.
QStringList connectFailureLines()
{
    QStringList lines;
    for (const QString &line : g_logged) {
        if (line.startsWith(QLatin1String("sync connect failed: ")))
            lines << line;
    }
    return lines;
}

// A fake backend, the fake clock and one channel pointed at the backend.
// Hooks let a test act from inside the channel's callbacks.
struct Harness
{
    // An empty address means the harness's own backend. The callbacks capture this, so a harness
    // must stay where it was built.
    explicit Harness(const QString &baseUrl = QString())
    {
        channel = std::make_unique<SyncChannel>(
            baseUrl.isEmpty() ? backend.baseUrl() : baseUrl, kToken, kDeviceId,
            [this](const QJsonObject &event) {
                // Recorded before the hook runs, so an event whose hook closes or destroys the
                // channel still shows up in events. Nothing touches the channel after the hook.
                events << event;
                if (onEvent)
                    onEvent(event);
            },
            [this] {
                ++hellos;
                if (onHello)
                    onHello();
            });
    }

    [[nodiscard]] QStringList eventTypes() const
    {
        QStringList types;
        for (const QJsonObject &event : events)
            types << event.value("type").toString();
        return types;
    }

    // Connects and authenticates; the backend has seen `connections` auth frames.
    bool authenticate(int connections = 1)
    {
        // The count is of all messages in the backend's list, not only auth frames. Heartbeat
        // pings add to it, and clearWsReceived() starts it over, so callers must work out the
        // number for their point in the test.
        if (!backend.waitForWsMessages(connections))
            return false;
        backend.wsSendJson(QJsonObject{{"type", "hello"}});
        return QTest::qWaitFor([this] { return channel->authenticated(); }, 5000);
    }

    // The channel is never handed this clock, yet advance() drives its timers. Declared first, it
    // exists before the channel is built.
    FakeClock clock;
    FakeBackend backend;
    QList<QJsonObject> events;
    int hellos = 0;
    std::function<void(const QJsonObject &)> onEvent;
    std::function<void()> onHello;
    std::unique_ptr<SyncChannel> channel;  // last: destroyed before the clock and backend
};

}  // namespace

class TestSyncChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The application's debug messages too: no secret may reach them either.
        QLoggingCategory::setFilterRules(QStringLiteral("pelloria.*.debug=true"));
        // Installed once for all tests; the handler it replaces is kept so that captureMessage()
        // can forward to it.
        g_previousHandler = qInstallMessageHandler(captureMessage);
    }
    void init() { g_logged.clear(); }

    void cleanup()
    {
        // Sockets are released with deleteLater(); let them go between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString &line : std::as_const(g_logged)) {
            QVERIFY2(!line.contains(kToken), qPrintable("token logged: " + line));
            // The quoted word is the frame's type value as it stands in JSON. It also catches a
            // logged frame that carries another token than kToken, such as a renewed one.
            QVERIFY2(!line.contains(QLatin1String("\"auth\"")), qPrintable("auth frame logged: " + line));
        }
    }

    // Only https becomes wss; the other schemes here become ws. The path gets /ws added without
    // doubling a slash, and an explicit port stays even when it is the default one.
    void socketAddress_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https with path") << "https://api.example.com/api"
                                         << "wss://api.example.com/api/ws";
        QTest::newRow("http with explicit port") << "http://backend.example.com:8080"
                                                 << "ws://backend.example.com:8080/ws";
        QTest::newRow("explicit default port kept") << "https://api.example.com:443/v1"
                                                    << "wss://api.example.com:443/v1/ws";
        QTest::newRow("query and fragment dropped") << "https://api.example.com/api?key=1#top"
                                                    << "wss://api.example.com/api/ws";
        QTest::newRow("trailing slash") << "http://127.0.0.1:5000/base/"
                                        << "ws://127.0.0.1:5000/base/ws";
        QTest::newRow("unknown scheme is plain") << "ftp://host.example/x"
                                                 << "ws://host.example/x/ws";
        QTest::newRow("encoded path kept") << "https://h.example/a%20b"
                                           << "wss://h.example/a%20b/ws";
    }

    void socketAddress()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, expected);
        // Never started, so the missing callbacks are not called and no connection is made.
        SyncChannel channel(baseUrl, kToken, kDeviceId, nullptr, nullptr);
        // Compared fully encoded, because the default form of a QUrl may decode parts of the path
        // and hide a lost or doubled escape.
        QCOMPARE(channel.uri().toString(QUrl::FullyEncoded), expected);
    }

    void authFrameFirstAndRenewedTokenAtNextConnection()
    {
        Harness h;
        QVERIFY(!h.channel->hasConnection());
        h.channel->start();
        QVERIFY(h.backend.waitForWsMessages(1));
        // The whole object is compared, so an extra field in the auth frame fails the test too.
        QCOMPARE(parseObject(h.backend.wsReceived().first()),
                 (QJsonObject{{"type", "auth"}, {"token", kToken}, {"deviceId", kDeviceId}}));
        // The token may travel only inside the first frame: the upgrade request must show it
        // neither in the query nor in a header value.
        const FakeRequest upgrade = h.backend.lastRequest();
        QCOMPARE(upgrade.path, QString("/ws"));
        QVERIFY(upgrade.rawQuery.isEmpty());
        for (const auto &header : upgrade.headers)
            QVERIFY2(!header.second.contains(kToken.toUtf8()), header.first.constData());

        // The open connection keeps its token; the next one uses the new one.
        h.channel->setToken("tok-renewed");
        h.backend.wsDrop();
        QTRY_VERIFY(h.channel->reconnectPending());
        QVERIFY(connectFailureLines().isEmpty());  // a lost stream is not a connect failure
        // The first reconnection comes after one second, and only when the fake clock gets there.
        h.clock.advance(1000);
        QVERIFY(h.backend.waitForWsMessages(2));
        // Exactly two messages, one per connection: setToken() sent nothing over the connection
        // that was open.
        QCOMPARE(h.backend.wsReceived().size(), 2);
        QCOMPARE(parseObject(h.backend.wsReceived().at(1)),
                 (QJsonObject{{"type", "auth"}, {"token", "tok-renewed"}, {"deviceId", kDeviceId}}));
    }

    void endOfStreamReconnectsWithoutLogging_data()
    {
        QTest::addColumn<bool>("closeFrame");
        QTest::newRow("close frame") << true;
        QTest::newRow("dropped connection") << false;
    }

    // Both ways for a stream to end, a close frame and a bare disconnect, must take the same path:
    // one attempt counted, a reconnection after a second, and no connect failure in the log.
    void endOfStreamReconnectsWithoutLogging()
    {
        QFETCH(bool, closeFrame);
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        if (closeFrame)
            h.backend.wsClose(-1, 1001, "going away");
        else
            h.backend.wsDrop();
        QTRY_VERIFY(h.channel->reconnectPending());
        QVERIFY(!h.channel->authenticated());
        QCOMPARE(h.channel->attempts(), 1);
        QVERIFY(connectFailureLines().isEmpty());
        h.clock.advance(1000);
        QVERIFY(h.backend.waitForWsMessages(2));
        QVERIFY(h.authenticate(2));
        // One hello from each of the two connections, so onHello runs again after a reconnection.
        QCOMPARE(h.hellos, 2);
    }

    void eventsFlowOnlyAfterTheHello()
    {
        Harness h;
        h.channel->start();
        QVERIFY(h.backend.waitForWsMessages(1));
        // Frames are handled in order: once the hello is in, these were seen.
        h.backend.wsSendJson(QJsonObject{{"type", "books"}, {"childId", "c1"}});
        h.backend.wsSend("not json");
        // Valid JSON, but an array and a bare string. Only an object of type hello authenticates,
        // even if the text contains the word.
        h.backend.wsSend("[{\"type\":\"hello\"}]");
        h.backend.wsSend("\"hello\"");
        h.backend.wsSendJson(QJsonObject{{"type", "hello"}, {"server", "v2"}});
        QTRY_COMPARE(h.hellos, 1);
        QVERIFY(h.channel->authenticated());
        // The books event sent before the hello is dropped, not held back for later. The hello
        // itself is delivered with its extra field.
        QCOMPARE(h.events, (QList<QJsonObject>{{{"type", "hello"}, {"server", "v2"}}}));

        // Neither frame is a JSON object: one does not parse and the other is a number. Both are
        // skipped without ending the connection.
        h.backend.wsSend("ping");
        h.backend.wsSend("42");
        h.backend.wsSendJson(QJsonObject{{"type", "devices"}, {"origin", "device-b"}});
        h.backend.wsSendJson(QJsonObject{{"type", "hello"}});
        QTRY_COMPARE(h.events.size(), 3);
        QCOMPARE(h.eventTypes(), (QStringList{"hello", "devices", "hello"}));
        QCOMPARE(h.events.at(1).value("origin").toString(), QString("device-b"));
        QCOMPARE(h.hellos, 1);  // once per authentication, not per hello frame
    }

    void backoffWithoutHelloAndResetByHello()
    {
        Harness h;
        h.channel->start();
        // The delay doubles from one second and is capped at 30: the sixth would be 32.
        const QList<int> delaysSeconds{1, 2, 4, 8, 16, 30, 30};
        for (int i = 0; i < delaysSeconds.size(); ++i) {
            const QByteArray step = "connection " + QByteArray::number(i + 1);
            QVERIFY2(h.backend.waitForWsMessages(i + 1), step);
            // Each deadline is tested from both sides: one millisecond early nothing may have
            // changed, and the last millisecond must bring the change.
            h.clock.advance(SyncChannel::kHelloTimeoutMs - 1);
            QVERIFY2(h.channel->hasConnection() && !h.channel->reconnectPending(), step);
            h.clock.advance(1);
            QVERIFY2(!h.channel->hasConnection() && h.channel->reconnectPending(), step);

            h.channel->start();  // ignored while a reconnection is pending
            h.clock.advance(delaysSeconds[i] * 1000 - 1);
            QVERIFY2(h.channel->reconnectPending() && !h.channel->hasConnection(), step);
            h.clock.advance(1);
            QVERIFY2(!h.channel->reconnectPending() && h.channel->hasConnection(), step);
        }
        // Seven connections ended without a hello, and each added one; the eighth is now open.
        QCOMPARE(h.channel->attempts(), 7);
        QVERIFY(connectFailureLines().isEmpty());

        // A hello alone does not start the back-off over: a server that says
        // hello and then drops the connection is not called every second.
        QVERIFY(h.authenticate(8));
        QCOMPARE(h.channel->attempts(), 7);
        h.backend.wsDrop();
        QTRY_VERIFY(h.channel->reconnectPending());
        // With seven attempts counted the delay is still the full 30 seconds, although a hello
        // arrived in between.
        h.clock.advance(29'999);
        QVERIFY(h.channel->reconnectPending());
        h.clock.advance(1);
        QVERIFY(h.channel->hasConnection());

        // A connection that stays healthy for a while does.
        QVERIFY(h.authenticate(9));
        h.clock.advance(SyncChannel::kHealthyAfterMs - 1);
        // The drop after the eighth connection made it 8. It must hold until the last millisecond
        // of the healthy period and then fall to 0, which brings the next delay back to one
        // second.
        QCOMPARE(h.channel->attempts(), 8);
        h.clock.advance(1);
        QCOMPARE(h.channel->attempts(), 0);
        QVERIFY(h.backend.waitForWsMessages(9 + 2));  // the two pings meanwhile
        h.backend.wsDrop();
        QTRY_VERIFY(h.channel->reconnectPending());
        QVERIFY(!h.channel->authenticated());
        h.clock.advance(999);
        QVERIFY(h.channel->reconnectPending());
        h.clock.advance(1);
        QVERIFY(h.channel->hasConnection());
        QVERIFY(h.backend.waitForWsMessages(10 + 2));  // ten auth frames and two pings
        // Eight connections from the loop, one after the hello that was dropped, and one after the
        // healthy period.
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 10);
    }

    // A frame or a message over the limits closes the connection at once and
    // reconnects, whatever the server goes on sending; memory stays bounded.
    void oversizedFramesAndMessagesCloseTheConnection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("1 GiB frame") << "frame";
        QTest::newRow("message in many small frames") << "message";
    }
    void oversizedFramesAndMessagesCloseTheConnection()
    {
        QFETCH(QString, kind);
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        // Taken after authentication, so that the memory of setting up the connection is not
        // counted as growth.
        const qint64 peakBefore = process_memory::peakResident();
        if (kind == "frame") {
            h.backend.wsStreamFrame(qint64(1) << 30);
        } else {
            QWebSocket *client = h.backend.wsClient();
            // Sent in frames of 16 KiB, so that it is the total of the message and not a single
            // frame that goes over the limit. The text is ASCII, one byte a character, and 1024
            // bytes too long.
            client->setOutgoingFrameSize(16 * 1024);
            h.backend.wsSend(QString(int(SyncChannel::kMaxMessageBytes) + 1024, QLatin1Char('m')));
        }
        QTRY_VERIFY(h.channel->reconnectPending());
        QVERIFY(!h.channel->authenticated());
        // Nothing of the oversized data may reach onEvent, not even in part.
        QCOMPARE(h.eventTypes(), QStringList{"hello"});
        QTRY_COMPARE(h.backend.wsClientCount(), 0);
        // Of the frame announced as 1 GiB, less than 64 MiB may have left the server: the channel
        // must hang up early and not read to the end.
        QVERIFY2(h.backend.streamedBytes() < 64 * 1024 * 1024, QByteArray::number(h.backend.streamedBytes()));
        const qint64 grown = process_memory::peakResident() - peakBefore;
        // The growth is asserted only where the process figures mean something; the other checks
        // hold everywhere.
        if (process_memory::kMeaningful)
            QVERIFY2(grown < 64 * 1024 * 1024, QByteArray::number(grown));
        const bool logged = std::any_of(g_logged.cbegin(), g_logged.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("sync connection dropped: "));
        });
        QVERIFY(logged);

        // The next connection works as before.
        h.clock.advance(1000);
        QVERIFY(h.authenticate(2));
        h.backend.wsSendJson(QJsonObject{{"type", "devices"}});
        QTRY_COMPARE(h.eventTypes(), (QStringList{"hello", "hello", "devices"}));
    }

    // What the limits let through arrives whole, however the socket reads it.
    void framesAndMessagesAtTheLimitsArrive()
    {
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        h.backend.wsClient()->setOutgoingFrameSize(quint64(SyncChannel::kMaxFrameBytes));
        // The 64 bytes left over hold the JSON around the note, about 28 bytes in compact form, so
        // the message ends just under the limit.
        const QString note(int(SyncChannel::kMaxMessageBytes) - 64, QLatin1Char('n'));
        h.backend.wsSendJson(QJsonObject{{"type", "devices"}, {"note", note}});
        QTRY_COMPARE(h.eventTypes(), (QStringList{"hello", "devices"}));
        QCOMPARE(h.events.last().value("note").toString().size(), note.size());
        QVERIFY(h.channel->authenticated());
    }

    // A server that floods the channel with pings and never reads: the
    // socket answers every ping by itself, and the answers must not pile up
    // in memory. The connection is dropped as hostile, memory goes back, and
    // the next connection comes after the usual back-off.
    void aPingFloodThatIsNeverReadIsDropped_data()
    {
        QTest::addColumn<int>("payload");
        QTest::newRow("empty pings") << 0;
        QTest::newRow("pings of 125 bytes") << 125;
    }
    void aPingFloodThatIsNeverReadIsDropped()
    {
        QFETCH(int, payload);
        // Far above what the channel may hold, far below what the flood
        // makes of an unbounded socket in the time given.
        constexpr qint64 kRunaway = 256 * 1024 * 1024;
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        const qint64 residentBefore = process_memory::resident();
        const qint64 peakBefore = process_memory::peakResident();
        h.backend.wsPingFlood(-1, payload);
        // Ends on either outcome. If the channel fails to drop the connection, the wait stops at
        // 256 MiB of growth instead of filling the machine's memory; the check on
        // reconnectPending() below then tells which it was.
        QTRY_VERIFY_WITH_TIMEOUT(h.channel->reconnectPending()
                                     || process_memory::resident() - residentBefore > kRunaway,
                                 30000);
        // Uses the peak, since memory could rise and fall again between two polls of the wait.
        const qint64 grown = process_memory::peakResident() - peakBefore;
        if (process_memory::kMeaningful)
            QVERIFY2(grown < 16 * 1024 * 1024, QByteArray::number(grown));
        QVERIFY(h.channel->reconnectPending());
        QVERIFY(!h.channel->authenticated());
        QVERIFY(g_logged.contains(QStringLiteral("sync connection dropped: the server does not read what is sent")));
        QTRY_COMPARE(h.backend.wsClientCount(), 0);
        // The dropped socket is deleted later; its buffers must be gone before the memory that was
        // kept is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (process_memory::kMeaningful) {
            // Uses the current size here, because a peak never goes down and could not show that
            // memory was given back.
            const qint64 kept = process_memory::resident() - residentBefore;
            QVERIFY2(kept < 8 * 1024 * 1024, QByteArray::number(kept));
        }

        // Reconnected after the usual back-off, and the new connection works.
        h.clock.advance(999);
        // Still the first upgrade request alone: being dropped for flooding does not shorten the
        // wait of one second.
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 1);
        h.clock.advance(1);
        QVERIFY(h.authenticate(2));
        h.backend.wsSendJson(QJsonObject{{"type", "devices"}});
        QTRY_COMPARE(h.eventTypes(), (QStringList{"hello", "hello", "devices"}));
    }

    void heartbeatEvery25SecondsAfterTheHello()
    {
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        // Removes the auth frame from the list, so the counts below are counts of pings.
        h.backend.clearWsReceived();

        h.clock.advance(SyncChannel::kHeartbeatMs - 1);
        // Waits 100 ms of real time for a message that must not come, as a ping sent too early
        // would need a moment to arrive.
        QVERIFY(!h.backend.waitForWsMessages(1, 100));
        h.clock.advance(1);
        QVERIFY(h.backend.waitForWsMessages(1));
        h.clock.advance(SyncChannel::kHeartbeatMs);
        QVERIFY(h.backend.waitForWsMessages(2));
        // The heartbeat is a text message reading ping, not a WebSocket control frame, which is
        // why it appears among the received messages.
        QCOMPARE(h.backend.wsReceived(), (QStringList{"ping", "ping"}));
        QVERIFY(h.channel->authenticated());  // the hello wait is over for good
        QVERIFY(!h.channel->reconnectPending());
    }

    // A server that answers the heartbeat keeps the connection; one that
    // goes silent (a network dropped without a word: sends still succeed)
    // counts as not connected once a heartbeat went unanswered for two
    // periods, and the channel connects anew.
    void aSilentServerIsNotConnected()
    {
        Harness h;
        QList<bool> changes;
        QObject::connect(h.channel.get(), &SyncChannel::authenticatedChanged, h.channel.get(),
                         [&changes](bool authenticated) { changes << authenticated; });
        h.channel->start();
        QVERIFY(h.authenticate());
        QCOMPARE(changes, QList<bool>{true});
        for (int beat = 1; beat <= 4; ++beat) {
            h.clock.advance(SyncChannel::kHeartbeatMs);
            // The fake clock stands still during the wait, so an answer heard now bears exactly
            // this time.
            const qint64 now = h.clock.monotonicMs();
            QVERIFY2(QTest::qWaitFor([&] { return h.channel->lastHeardMs() == now; }, 5000),
                     qPrintable(QStringLiteral("beat %1 answered").arg(beat)));
        }
        QVERIFY(h.channel->authenticated());
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 1);

        // From here the backend goes quiet. With a period of 25 s, the ping at 25 s stays
        // unanswered, at 50 s one period has passed and the channel still counts as connected, and
        // at 75 s two have passed and it is dropped.
        h.backend.wsFreeze();
        h.clock.advance(SyncChannel::kHeartbeatMs);  // the ping that goes unanswered
        // Lets the event loop run between the beats, so that an answer could have been read.
        // Without it the silence would look like the held-up thread in
        // heartbeatsThatCouldNotBeAnsweredDoNotCount().
        QCoreApplication::processEvents();
        h.clock.advance(SyncChannel::kHeartbeatMs);  // one period
        QCoreApplication::processEvents();
        QVERIFY(h.channel->authenticated());
        h.clock.advance(SyncChannel::kHeartbeatMs);  // two periods
        QVERIFY(!h.channel->authenticated());
        QVERIFY(h.channel->reconnectPending());
        QCOMPARE(changes, (QList<bool>{true, false}));
        QVERIFY(g_logged.contains(QStringLiteral("sync connection dropped: the server stopped answering")));

        // The next connection is a new one, and works.
        h.clock.advance(1000);
        // Six messages: the first auth frame, four answered pings and the new auth frame.
        QVERIFY(h.authenticate(6));
        QCOMPARE(changes, (QList<bool>{true, false, true}));
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 2);
    }

    // Time that passed while the thread was held up (one long step of the
    // clock, the machine asleep) is no silence of the server.
    void heartbeatsThatCouldNotBeAnsweredDoNotCount()
    {
        Harness h;
        h.channel->start();
        QVERIFY(h.authenticate());
        // Six periods, 150 s, in one step. The event loop does not run in between, so no answer
        // could be read and none may be counted as missing.
        h.clock.advance(SyncChannel::kHeartbeatMs * 6);
        QVERIFY(h.channel->authenticated());
        // Once the loop runs, the answer comes in and is stamped with the time after the jump.
        QVERIFY(QTest::qWaitFor([&] { return h.channel->lastHeardMs() == h.clock.monotonicMs(); }, 5000));
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 1);
    }

    void connectFailuresLogAndReconnect_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused") << "refused";
        QTest::newRow("upgrade refused") << "upgrade refused";
        QTest::newRow("no handshake within 10 s") << "silent";
    }

    void connectFailuresLogAndReconnect()
    {
        QFETCH(QString, kind);
        // Declared before the harness so that it outlives the channel connected to it.
        FakeBackend probe;
        Harness h(kind == "refused"  ? QString("http://127.0.0.1:%1").arg(FakeBackend::closedPort())
                  : kind == "silent" ? probe.silentBaseUrl()
                                     : QString());
        // Set before start(), so that the very first upgrade request meets the refusal.
        if (kind == "upgrade refused")
            h.backend.on("GET", "/ws", FakeReply::error(401, QJsonObject{{"code", "unauthorized"}}));

        h.channel->start();
        if (kind == "silent") {
            // The connection is accepted but the handshake never answered, so only the channel's
            // own time limit can end the attempt.
            QTRY_COMPARE(probe.silentConnectionCount(), 1);
            h.clock.advance(SyncChannel::kConnectTimeoutMs - 1);
            QVERIFY(!h.channel->reconnectPending());
            h.clock.advance(1);
        }
        QTRY_VERIFY(h.channel->reconnectPending());
        QCOMPARE(h.channel->attempts(), 1);
        const QStringList lines = connectFailureLines();
        // Exactly one line for one failed attempt, even if the socket reports its error and its
        // end separately.
        QCOMPARE(lines.size(), 1);
        // Something must follow the prefix: a line without a reason would be of no help in a log.
        QVERIFY2(lines.first().size() > int(qstrlen("sync connect failed: ")), qPrintable(lines.first()));
        QVERIFY(h.events.isEmpty());
    }

    void closeIsFinal_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("connecting") << "connecting";
        QTest::newRow("awaiting hello") << "awaiting hello";
        QTest::newRow("authenticated") << "authenticated";
        QTest::newRow("waiting to reconnect") << "waiting to reconnect";
    }

    // close() must work the same from every state the channel can be in, and leave no timer,
    // connection or reconnection behind.
    void closeIsFinal()
    {
        QFETCH(QString, phase);
        FakeBackend probe;
        Harness h(phase == "connecting" ? probe.silentBaseUrl() : QString());
        h.channel->start();
        if (phase == "connecting") {
            QTRY_COMPARE(probe.silentConnectionCount(), 1);
        } else {
            QVERIFY(h.backend.waitForWsMessages(1));
            if (phase == "authenticated") {
                QVERIFY(h.authenticate());
            } else if (phase == "waiting to reconnect") {
                // Dropped before any hello, so the channel is closed while its back-off timer
                // runs.
                h.backend.wsDrop();
                QTRY_VERIFY(h.channel->reconnectPending());
            }
        }

        h.channel->close();
        QVERIFY(h.channel->isClosed());
        QVERIFY(!h.channel->authenticated());
        QVERIFY(!h.channel->hasConnection());
        QVERIFY(!h.channel->reconnectPending());
        // Covers the hello wait, the heartbeat and the back-off alike: a timer left running could
        // reopen a closed channel.
        QCOMPARE(h.clock.pendingTimers(), 0);

        // The old socket's end arrives late; it must not schedule anything.
        if (phase == "awaiting hello" || phase == "authenticated") {
            QTRY_COMPARE(h.backend.wsClientCount(), 0);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Twice the longest back-off of 30 seconds, so any reconnection scheduled by mistake would
        // have come due.
        h.clock.advance(60'000);
        QCOMPARE(h.clock.pendingTimers(), 0);
        QVERIFY(!h.channel->hasConnection());
        QVERIFY(connectFailureLines().isEmpty());

        // start() opens the channel again.
        h.channel->start();
        QVERIFY(!h.channel->isClosed());
        // True at once, while the handshake is still under way: hasConnection() tells of an
        // attempt, authenticated() of a finished one.
        QVERIFY(h.channel->hasConnection());
    }

    void closingFromInsideCallbacks_data()
    {
        QTest::addColumn<bool>("fromHello");
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("onEvent closes") << false << false << QStringList{"hello", "command"};
        QTest::newRow("onEvent destroys") << false << true << QStringList{"hello", "command"};
        // onHello runs before the hello is handed to onEvent, so a channel closed there delivers
        // no event at all, not even the hello.
        QTest::newRow("onHello closes") << true << false << QStringList{};
        QTest::newRow("onHello destroys") << true << true << QStringList{};
    }

    void closingFromInsideCallbacks()
    {
        QFETCH(bool, fromHello);
        QFETCH(bool, destroy);
        QFETCH(QStringList, delivered);
        Harness h;
        bool acted = false;
        // Runs inside a callback of the channel. With destroy set, the channel is gone when it
        // returns, so the channel's code must not touch its own members after the call.
        auto act = [&] {
            acted = true;
            if (destroy)
                h.channel.reset();
            else
                h.channel->close();
        };
        if (fromHello) {
            h.onHello = act;
        } else {
            h.onEvent = [&](const QJsonObject &event) {
                // Acts on the second frame only, so the hello and the command are delivered and
                // the books event behind them must not be.
                if (event.value("command").toString() == "signout")
                    act();
            };
        }
        h.channel->start();
        QVERIFY(h.backend.waitForWsMessages(1));
        // Sent back to back so that they arrive in one read of the socket.
        h.backend.wsSendJson(QJsonObject{{"type", "hello"}});
        h.backend.wsSendJson(QJsonObject{{"type", "command"}, {"command", "signout"}});
        h.backend.wsSendJson(QJsonObject{{"type", "books"}});
        QTRY_VERIFY(acted);
        QTRY_COMPARE(h.backend.wsClientCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Frames already read from the socket count as well: once the channel is closed or
        // destroyed, what is left of the batch is thrown away.
        QCOMPARE(h.eventTypes(), delivered);
        QCOMPARE(h.clock.pendingTimers(), 0);
        if (!destroy) {
            QVERIFY(h.channel->isClosed());
            QVERIFY(!h.channel->hasConnection());
        }
        h.clock.advance(60'000);
        // One upgrade request in all, even after a minute: closing from a callback is as final as
        // closing from outside.
        QCOMPARE(h.backend.requestsTo("GET", "/ws").size(), 1);
    }
};

PELLORIA_GUILESS_TEST(TestSyncChannel)

}  // namespace tst_sync_channel

#include "tst_sync_channel.moc"
