/*
 * Drives a scripted HTTP and WebSocket server end to end, with real Qt clients talking to it over
 * its own URLs. Each test builds its own backend, scripts replies for method and path, sends
 * requests, and runs the event loop until the client or the backend reports the expected state.
 * Checks then look at both sides: what the client received and what the backend logged. Scripts
 * have to be in place before the request they answer, and tests about delays move a fake clock by
 * hand instead of sleeping.
 */
#include "fake_backend.h"
#include "fake_clock.h"
#include "test_runner.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace tst_fake_backend {

namespace {

// Waits (with a watchdog) for a reply to finish and hands it back.
bool waitFinished(QNetworkReply *reply, int timeoutMs = 5000)
{
    // Polling keeps the event loop running, so the reply can make progress meanwhile. False means
    // the time ran out, which some tests expect: they pass a short limit and negate the result to
    // show that no answer came.
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
}

}  // namespace

// The class holds no fields, so no test sees another's scripts, log or connections.
class TestFakeBackend : public QObject
{
    Q_OBJECT
private slots:
    void answersScriptedGetAndLogsIt()
    {
        FakeBackend backend;
        backend.on("GET", "/config", FakeReply::json(QJsonObject{{"aiProvider", "mock"}}));
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(backend.baseUrl() + "/config?x=1&y=%E4%BD%A0"));
        request.setRawHeader("X-First", "1");
        request.setRawHeader("X-Second", "2");
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), QByteArray(R"({"aiProvider":"mock"})"));

        QCOMPARE(backend.requests().size(), 1);
        const FakeRequest logged = backend.lastRequest();
        QCOMPARE(logged.method, QByteArray("GET"));
        QCOMPARE(logged.path, QString("/config"));
        QCOMPARE(logged.query.queryItemValue("y", QUrl::FullyDecoded), QString("你"));
        const auto names = logged.headerNames();
        // A missing name gives index -1, which would pass the order check below, so presence of
        // the first header is checked on its own.
        QVERIFY(names.indexOf("X-First") >= 0);
        QVERIFY(names.indexOf("X-First") < names.indexOf("X-Second"));
    }

    void routesOnceRepliesErrorsAndDefault()
    {
        FakeBackend backend;
        backend.route("GET", "/children/{id}/books",
                      [](const FakeRequest &r) { return FakeReply::json(QJsonArray{r.params.value("id")}); });
        // The one-time reply goes ahead of the pattern route that also matches this path, and is
        // then used up: the first fetch gets 204 with no body, the second falls through to the
        // route and gets 200 with ["c1"].
        backend.once("GET", "/children/c1/books", FakeReply::empty(204));
        backend.setErrorForPath("/broken", 503, QJsonObject{{"code", "down"}});
        QNetworkAccessManager nam;
        auto fetch = [&](const QString &path) {
            std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + path))));
            // QVERIFY leaves its function with a bare return, which a lambda returning a pair
            // cannot contain, hence the inner void lambda. A time-out is recorded as a failure,
            // but fetch still goes on to read the reply.
            [&] { QVERIFY(waitFinished(reply.get())); }();
            return qMakePair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        };
        QCOMPARE(fetch("/children/c1/books"), qMakePair(204, QByteArray()));
        QCOMPARE(fetch("/children/c1/books"), qMakePair(200, QByteArray(R"(["c1"])")));
        // One encoded segment stays one parameter.
        QCOMPARE(fetch("/children/a%2Fb/books"), qMakePair(200, QByteArray(R"(["a/b"])")));
        QCOMPARE(fetch("/broken").first, 503);
        QCOMPARE(fetch("/nowhere").first, 404);
        // Replaces the built-in 404 for unmatched requests, so the same path now gives 500.
        backend.setDefaultHandler([](const FakeRequest &) { return FakeReply::raw("<html>", 500, "text/html"); });
        QCOMPARE(fetch("/nowhere"), qMakePair(500, QByteArray("<html>")));
    }

    void parsesMultipartUpload()
    {
        FakeBackend backend;
        backend.on("POST", "/drafts/d1/recordings", FakeReply::json(QJsonObject{{"ok", true}}));
        // The length is given because the text holds null bytes, at which a plain C string would
        // end: 4 + 4 + 4 + 2 + 16 + 2 = 32. The line that looks like a boundary must come through
        // as data.
        QByteArray wav("RIFF\0\0\0\0WAVE\r\n--not-a-boundary\r\n", 32);
        // The cast wraps after 255, so the 300 bytes cover every byte value, with 0 to 43
        // appearing twice.
        for (int i = 0; i < 300; ++i)
            wav.append(char(i));

        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart field;
        field.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="pageIndex")");
        field.setBody("3");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentTypeHeader, "audio/wav");
        file.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="take 1.wav")");
        file.setBody(wav);
        multi->append(field);
        multi->append(file);
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(
            nam.post(QNetworkRequest(QUrl(backend.baseUrl() + "/drafts/d1/recordings")), multi));
        // post() does not take ownership, and the multipart must live until the upload is done. As
        // a child of the reply it is deleted together with it.
        multi->setParent(reply.get());
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        const FakeRequest logged = backend.lastRequest();
        QCOMPARE(logged.parts.size(), 2);
        QCOMPARE(logged.parts[0].name, QByteArray("pageIndex"));
        QCOMPARE(logged.parts[0].data, QByteArray("3"));
        QVERIFY(logged.parts[0].filename.isEmpty());
        const FakePart *part = logged.part("file");
        QVERIFY(part);
        QCOMPARE(part->filename, QByteArray("take 1.wav"));
        QCOMPARE(part->contentType, QByteArray("audio/wav"));
        QCOMPARE(part->data, wav);
    }

    void delayedAndHeldReplies()
    {
        FakeClock clock;
        FakeBackend backend;
        backend.on("GET", "/slow", FakeReply::json(QJsonObject{}).delayed(3000));
        backend.on("GET", "/held", FakeReply::json(QJsonArray{}).held());
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> slow(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + "/slow"))));
        std::unique_ptr<QNetworkReply> held(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + "/held"))));
        // Both requests must have arrived before the clock moves, so that the 3000 ms delay runs
        // from a known moment.
        QVERIFY(backend.waitForRequests(2));
        // One millisecond short of the delay, the reply must still be pending; the next advance of
        // 1 makes up the 3000.
        clock.advance(2999);
        QVERIFY(!waitFinished(slow.get(), 50));
        clock.advance(1);
        QVERIFY(waitFinished(slow.get()));
        QCOMPARE(backend.heldCount(), 1);
        QVERIFY(!held->isFinished());
        backend.releaseHeld();
        QVERIFY(waitFinished(held.get()));
        QCOMPARE(held->readAll(), QByteArray("[]"));
    }

    void webSocketBothWays()
    {
        FakeBackend backend;
        QWebSocket client;
        QStringList fromServer;
        connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &t) { fromServer << t; });
        QUrl url = backend.wsUrl();
        url.setQuery("token=t1");
        client.open(url);
        QVERIFY(backend.waitForWsClients(1));
        // The backend may count the client before the client has processed the handshake answer,
        // so each side is waited for separately.
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
        QCOMPARE(backend.lastRequest().path, QString("/ws"));
        QCOMPARE(backend.lastRequest().query.queryItemValue("token"), QString("t1"));

        client.sendTextMessage(R"({"type":"ping"})");
        QVERIFY(backend.waitForWsMessages(1));
        QCOMPARE(backend.wsReceived(), QStringList{R"({"type":"ping"})"});

        backend.wsSendJson(QJsonObject{{"type", "hello"}});
        QVERIFY(QTest::qWaitFor([&] { return !fromServer.isEmpty(); }, 5000));
        QCOMPARE(fromServer, QStringList{R"({"type":"hello"})"});

        // The spy is set up before the close is requested, so the signal cannot be missed.
        QSignalSpy closed(&client, &QWebSocket::disconnected);
        backend.wsClose(-1, 4001, "bye");
        // wait() only notices a signal emitted while it runs; the size check accepts one that came
        // earlier.
        QVERIFY(closed.wait(5000) || closed.size() == 1);
        QCOMPARE(int(client.closeCode()), 4001);
        QVERIFY(QTest::qWaitFor([&] { return backend.wsClientCount() == 0; }, 5000));
    }

    void webSocketDropAndRefusal()
    {
        FakeBackend backend;
        QWebSocket client;
        client.open(backend.wsUrl());
        QVERIFY(backend.waitForWsClients(1));
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
        backend.wsDrop();
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));

        // With a script for this path the handshake is answered with 401 instead of being
        // upgraded, unlike the first client's, which found none.
        backend.on("GET", "/ws", FakeReply::error(401, QJsonObject{{"code", "unauthorized"}}));
        QWebSocket refused;
        // error names both a getter and a signal in QWebSocket, so the overload is picked by its
        // parameter.
        QSignalSpy errors(&refused, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
        refused.open(backend.wsUrl());
        QVERIFY(QTest::qWaitFor([&] { return errors.size() > 0; }, 5000));
        QCOMPARE(backend.wsClientCount(), 0);
    }

    void silentListenerNeverAnswers()
    {
        // A client-side overall time-out on the project clock is the only way out.
        FakeClock clock;
        FakeBackend backend;
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(backend.silentBaseUrl() + "/config"))));
        Clock::instance().singleShot(20000, reply.get(), [r = reply.get()] { r->abort(); });
        // Waiting for the connection first shows that the later silence comes from the listener,
        // not from a client that never reached it.
        QVERIFY(QTest::qWaitFor([&] { return backend.silentConnectionCount() == 1; }, 5000));
        QVERIFY(!waitFinished(reply.get(), 100));
        clock.advance(20000);
        // No further wait is needed: advancing the clock runs the callback, and abort() finishes
        // the reply at once.
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(backend.requests().isEmpty());
    }

    void neverAndDroppedReplies()
    {
        FakeBackend backend;
        // Scripted for one request only: with a lasting script, a resent request would hang again
        // and the final wait would time out.
        backend.once("GET", "/hang", FakeReply::json(QJsonObject{}).never());
        backend.on("GET", "/drop", FakeReply::json(QJsonObject{}).dropped());
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> hang(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + "/hang"))));
        std::unique_ptr<QNetworkReply> drop(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + "/drop"))));
        QVERIFY(waitFinished(drop.get()));
        QVERIFY(drop->error() != QNetworkReply::NoError);
        QVERIFY(!hang->isFinished());
        backend.dropPending();
        // The HTTP client may resend a request whose connection closed
        // silently; the resent one finds no script and gets the 404.
        QVERIFY(waitFinished(hang.get()));
        // A closed connection and a 404 both count as errors here, so the check holds whether or
        // not the client resent.
        QVERIFY(hang->error() != QNetworkReply::NoError);
    }
};

PELLORIA_TEST(TestFakeBackend)

}  // namespace tst_fake_backend

#include "tst_fake_backend.moc"
