/*
 * Sends requests from an Api client to a FakeBackend and checks both ends: the outcome the caller
 * gets and the request that reached the backend. run() puts a request coroutine into a Running,
 * whose capture() coroutine turns the value or the exception into an Outcome that a test can
 * inspect after the event loop has turned. Replies are scripted on the backend before the request
 * goes out, and the request log is read afterwards. Tests of time-outs create a FakeClock before
 * the request and move it by hand, while the waits in Running use real time.
 */
#include "data/api.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "process_memory.h"
#include "test_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTestEventLoop>

#include <functional>
#include <memory>

namespace tst_api {

namespace {

// What became of one request: a value, an ApiError or another exception.
struct Outcome
{
    // Raised after one of the three results below is filled in; while it is false the request is
    // still running and those results mean nothing yet.
    bool done = false;
    // Set on success even when the reply is empty or JSON null; the optional then holds a null
    // QJsonValue, so test the optional and not the value inside it.
    std::optional<QJsonValue> value;
    std::optional<ApiError> error;
    // Text of an exception that is no ApiError, such as the file error uploadFailures() expects.
    QString otherError;
    // Called once by capture() at the end of the request. Running::wait() sets it only while its
    // own event loop runs.
    std::function<void()> onDone;
};

// Both parameters are taken by value so that they live in the coroutine frame: the caller's
// statement is over long before the reply arrives, and references would dangle after the first
// suspension. The shared Outcome is filled here and read through Running.
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome> out)
{
    try {
        T result = co_await std::move(task);
        // Conversion to QJsonValue lets one Outcome serve requests of different result types, as
        // long as QJsonValue can be built from T.
        out->value = QJsonValue(result);
    } catch (const ApiError &e) {
        // Kept whole, so a test can still ask for status, code, message and detail; any other
        // exception survives only as text.
        out->error = e;
    } catch (const std::exception &e) {
        out->otherError = QString::fromUtf8(e.what());
    }
    // Set before the callback, so whoever the callback wakes finds a finished outcome.
    out->done = true;
    if (out->onDone)
        out->onDone();
}

// Starts a request and keeps it running while the test drives the event loop.
class Running
{
public:
    // The task is moved straight into capture(), and the shared Outcome lets the coroutine and
    // this object see the same result.
    template<typename T>
    explicit Running(QCoro::Task<T> task)
        : m_out(std::make_shared<Outcome>())
        , m_task(capture(std::move(task), m_out))
    {}
    // Runs the event loop until the request ends or the watchdog runs out.
    bool wait(int timeoutMs = 5000)
    {
        // A request can end before anyone waits, for example when an id is refused without
        // sending. Its onDone moment has then passed, and entering the loop would sit out the
        // whole time-out.
        if (m_out->done)
            return true;
        QTestEventLoop loop;
        // Captures a loop on this stack frame, so the callback must be cleared before returning; a
        // request ending after a timed-out wait would otherwise call into a dead loop.
        m_out->onDone = [&loop] { loop.exitLoop(); };
        loop.enterLoopMSecs(timeoutMs);
        m_out->onDone = nullptr;
        // False means the watchdog ran out, not that the request failed. The request goes on, and
        // wait() may be called again, as the time-out tests do: first wait(50) expecting false,
        // then a full wait.
        return m_out->done;
    }
    [[nodiscard]] const Outcome &outcome() const { return *m_out; }
    [[nodiscard]] bool done() const { return m_out->done; }

private:
    // Must stay declared before m_task: members are initialised in declaration order, and the
    // initialiser of m_task hands m_out to capture().
    std::shared_ptr<Outcome> m_out;
    QCoro::Task<> m_task;
};

// Runs a request to its end (with a watchdog) and hands back its outcome.
template<typename T>
Outcome run(QCoro::Task<T> task)
{
    // Returns the Outcome by value, because the Running that shares it dies at the end of this
    // function. After a watchdog time-out the copy has done false and no result set, so the
    // caller's check of value or error fails the test.
    Running running(std::move(task));
    if (!running.wait())
        qWarning("request did not finish");
    return running.outcome();
}

// Turns a missing code into a fixed text, so that a data row can state "no code" in the same
// QString column as a real one.
QString codeText(const ApiError &e)
{
    return e.code() ? *e.code() : QStringLiteral("<none>");
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so tokens,
// scripted replies and the request log do not carry over from one row to the next.
class TestApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Declared after the backend, so it is also destroyed first if cleanup() has not run.
    std::unique_ptr<Api> m_api;

    // Valid only while m_api is set. clientGoneEndsPendingRequests() resets it and from then on
    // uses the backend alone.
    Api &api() { return *m_api; }
    FakeBackend &backend() { return *m_backend; }

    // Sends a marker request and waits for it: anything sent before it would
    // have arrived too, so the log holds the marker alone when nothing was.
    bool nothingSentBefore(Api &client)
    {
        // The count below covers the whole log of the test, so this helper suits only tests in
        // which no earlier request was meant to arrive. The client must also be able to send: a
        // refused token has to be cleared first, or the marker is refused too.
        backend().on("GET", "/marker", FakeReply::json(QJsonObject{}));
        if (!run(client.get("/marker")).value)
            return false;
        return backend().requests().size() == 1 && backend().requests().first().path == QLatin1String("/marker");
    }

private slots:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        // The backend comes first because the client needs its base URL. The extra slash is
        // deliberate: refusedBaseUrlSendsNothing() checks that the client's base URL equals the
        // backend's without it.
        m_api = std::make_unique<Api>(m_backend->baseUrl() + "/");
    }

    void cleanup()
    {
        // The client goes before the server, so requests still pending end while the backend
        // exists. Resetting a pointer a test has already emptied does nothing.
        m_api.reset();
        m_backend.reset();
    }

    // ---- failure mapping

    void errorReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("detail");  // compact JSON, empty for none

        // The expected detail has its keys in another order than the body because QJsonObject
        // keeps keys sorted: "message" is sent first, but "code" is written first.
        QTest::newRow("detail with message and code")
            << 409 << QByteArray(R"({"detail":{"message":"书名重复","code":"title_rejected"}})") << "书名重复"
            << "title_rejected" << QByteArray(R"({"code":"title_rejected","message":"书名重复"})");
        // Without a message the code takes its place, so "pin_locked" is expected in both columns.
        QTest::newRow("detail with code and retryAfter only")
            << 429 << QByteArray(R"({"detail":{"code":"pin_locked","retryAfter":30}})") << "pin_locked"
            << "pin_locked" << QByteArray(R"({"code":"pin_locked","retryAfter":30})");
        // With neither message nor code the general message is used, yet the detail object is
        // still handed to the caller.
        QTest::newRow("detail without message or code")
            << 400 << QByteArray(R"({"detail":{"field":"x"}})") << "请求失败"
            << "<none>" << QByteArray(R"({"field":"x"})");
        // The number 7 becomes the text "7" as code and as message, while the kept detail still
        // holds the number.
        QTest::newRow("numeric code as text") << 400 << QByteArray(R"({"detail":{"code":7}})") << "7"
                                              << "7" << QByteArray(R"({"code":7})");
        // A text detail is the message itself. The detail of the error stays unset, as in the rows
        // below whose detail is no object.
        QTest::newRow("plain-text detail") << 404 << QByteArray(R"({"detail":"没有这本书"})") << "没有这本书"
                                           << "<none>" << QByteArray();
        // A list has no message to pick out, so its compact JSON is expected as the message.
        QTest::newRow("list detail") << 422 << QByteArray(R"({"detail":[{"loc":"x"}]})") << R"([{"loc":"x"}])"
                                     << "<none>" << QByteArray();
        QTest::newRow("null detail") << 400 << QByteArray(R"({"detail":null})") << "请求失败"
                                     << "<none>" << QByteArray();
        QTest::newRow("no detail") << 400 << QByteArray(R"({"error":"x"})") << "请求失败"
                                   << "<none>" << QByteArray();
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Bad Gateway</body></html>") << "请求失败"
                                  << "<none>" << QByteArray();
        QTest::newRow("empty 500") << 500 << QByteArray() << "请求失败"
                                   << "<none>" << QByteArray();
        QTest::newRow("scalar body") << 503 << QByteArray("42") << "请求失败"
                                     << "<none>" << QByteArray();
        // Two bytes that are not valid UTF-8 make the whole body unreadable: the general message
        // is expected, not text with replacement characters.
        QTest::newRow("not utf-8") << 400 << QByteArray("{\"detail\":\"\xff\xfe\"}") << "请求失败"
                                   << "<none>" << QByteArray();
        QTest::newRow("401") << 401 << QByteArray(R"({"detail":{"code":"unauthorized","message":"请重新登录"}})")
                             << "请重新登录"
                             << "unauthorized" << QByteArray(R"({"code":"unauthorized","message":"请重新登录"})");
    }

    void errorReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QByteArray, detail);
        // The body goes out under a JSON content type in each row, the HTML one included, so the
        // fallback there has to come from reading the body and not from its label.
        backend().on("GET", "/x", FakeReply::raw(body, status, "application/json"));
        const Outcome out = run(api().get("/x"));
        QVERIFY(out.done);
        QVERIFY2(out.error, "expected an ApiError");
        QCOMPARE(out.error->status(), status);
        QCOMPARE(out.error->message(), message);
        QCOMPARE(codeText(*out.error), code);
        // An empty column demands that the error has no detail at all, which differs from an empty
        // object: that would be written as {}.
        if (detail.isEmpty())
            QVERIFY(!out.error->detail());
        else
            QCOMPARE(QJsonDocument(*out.error->detail()).toJson(QJsonDocument::Compact), detail);
    }

    void successReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");

        QTest::newRow("object") << 200 << QByteArray(R"({"a":1})") << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("list") << 200 << QByteArray(R"([1,"b"])") << QJsonValue(QJsonArray{1, "b"});
        // An empty 204 and the literal null of the last row give the same result, a null
        // QJsonValue.
        QTest::newRow("204 empty") << 204 << QByteArray() << QJsonValue();
        // QJsonDocument can hold only an object or an array, so this row and the next two pin down
        // that a lone scalar still reaches the caller with its own type.
        QTest::newRow("bare number") << 200 << QByteArray("42") << QJsonValue(42);
        QTest::newRow("bare string") << 200 << QByteArray(R"("好")") << QJsonValue("好");
        QTest::newRow("bare true") << 201 << QByteArray("true") << QJsonValue(true);
        QTest::newRow("null") << 200 << QByteArray("null") << QJsonValue();
    }

    void successReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        backend().on("GET", "/x", FakeReply::raw(body, status, body.isEmpty() ? "" : "application/json"));
        const Outcome out = run(api().get("/x"));
        // The conditional keeps toString() away from an empty optional, since the message argument
        // may be evaluated even when the check passes.
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->toString()) : "");
        QVERIFY(out.value);
        QCOMPARE(*out.value, expected);
    }

    // A 200 whose body cannot be read ends as an ApiError that keeps status 200, so a status in
    // the success range does not prove success to code that handles errors.
    void successWithUnreadableBodyIsAnError()
    {
        backend().on("GET", "/x", FakeReply::raw("<html>ok</html>", 200, "text/html"));
        const Outcome out = run(api().get("/x"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), 200);
        QCOMPARE(out.error->message(), QString("请求失败"));
    }

    void unauthorizedWithChallengeKeepsItsBody()
    {
        // Unlike the 401 row of errorReplies_data(), this reply carries a challenge header, which
        // QNetworkAccessManager examines itself. The code and message of the body must still get
        // through.
        backend().on("GET", "/me",
                     FakeReply::error(401, QJsonObject{{"code", "token_expired"}, {"message", "请重新登录"}})
                         .withHeader("WWW-Authenticate", "Bearer"));
        api().setToken("old");
        const Outcome out = run(api().get("/me"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), 401);
        QCOMPARE(out.error->message(), QString("请重新登录"));
        QCOMPARE(codeText(*out.error), QString("token_expired"));
    }

    void redirectsStayOnTheBackend()
    {
        // The sign-in token must never travel to another origin.
        api().setToken("secret");
        // A relative Location stays on the same origin and is followed, so the caller sees the
        // reply of /config and not the 302.
        backend().on("GET", "/moved", FakeReply::empty(302).withHeader("Location", "/config"));
        backend().on("GET", "/config", FakeReply::json(QJsonObject{{"ok", true}}));
        const Outcome same = run(api().get("/moved"));
        QVERIFY(same.value);
        QCOMPARE(same.value->toObject().value("ok"), QJsonValue(true));

        // The absolute Location leads to another base URL. The refusal shows up as status 0 with
        // the text of a network failure, not as 302.
        backend().on("GET", "/away",
                     FakeReply::empty(302).withHeader("Location", backend().silentBaseUrl().toUtf8() + "/config"));
        const Outcome away = run(api().get("/away"));
        QVERIFY(away.error);
        QCOMPARE(away.error->status(), 0);
        QCOMPARE(away.error->message(), QString("网络不可用"));
        // No connection at all is a stronger proof than a missing header: nothing of the request,
        // token included, can have gone there.
        QCOMPARE(backend().silentConnectionCount(), 0);
    }

    void refusedConnectionIsUnavailable()
    {
        // Uses a client of its own, because the shared one points at a backend that is listening.
        Api refused(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
        const Outcome out = run(refused.get("/config"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), 0);
        QCOMPARE(out.error->message(), QString("网络不可用"));
        QVERIFY(!out.error->code());
    }

    void droppedConnectionIsUnavailable()
    {
        // The error has the same status and message as a refused connection, so neither tells the
        // caller whether the server acted on the POST.
        backend().on("POST", "/x", FakeReply::json(QJsonObject{}).dropped());
        const Outcome out = run(api().post("/x"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), 0);
        QCOMPARE(out.error->message(), QString("网络不可用"));
    }

    // ---- time-outs on the project clock

    void silentServerTimesOutAfterTwentySeconds()
    {
        // Created before the request, so that the request's time-out is set on this clock and not
        // on real time.
        FakeClock clock;
        Api silent(backend().silentBaseUrl());
        Running request(silent.get("/config"));
        // The connection must be open before the clock moves; otherwise the advance could come
        // before the request is under way.
        QVERIFY(QTest::qWaitFor([&] { return backend().silentConnectionCount() == 1; }, 5000));
        // Stops one millisecond short of 20000. The request must still be pending after 50 ms of
        // real event loop, and the single millisecond that follows must end it, which fixes the
        // limit exactly.
        clock.advance(19999);
        QVERIFY(!request.wait(50));
        clock.advance(1);
        QVERIFY(request.wait());
        QVERIFY(request.outcome().error);
        QCOMPARE(request.outcome().error->status(), 0);
        QCOMPARE(request.outcome().error->message(), QString("网络超时"));
    }

    void timeOutCoversTheWholeExchange_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("which");
        // Each row names a call and the limit it must keep: the default, a limit passed as an
        // argument to post(), and three calls with limits of their own. The "which" text selects
        // the call in the test body.
        QTest::newRow("default") << 20000 << "default";
        QTest::newRow("post with its own") << 4000 << "post4000";
        QTest::newRow("draft completion") << 50000 << "complete";
        QTest::newRow("resume write") << 4000 << "resume";
        QTest::newRow("intro reply") << 10000 << "intro";
    }

    void timeOutCoversTheWholeExchange()
    {
        QFETCH(int, timeoutMs);
        QFETCH(QString, which);
        FakeClock clock;
        // The reply is on its way but slower than the time-out: headers and
        // body arrive only after it, so only an overall time-out catches it.
        backend().setDefaultHandler([](const FakeRequest &) {
            // The 60000 ms delay is longer than the longest limit in the table, 50000, so in no
            // row can the reply win against the time-out.
            return FakeReply::json(QJsonObject{{"late", true}}).delayed(60000);
        });
        QTemporaryDir dir;
        const QString wav = dir.filePath("intro.wav");
        {
            // The inner scope closes the file and so flushes it before the upload reads it.
            QFile f(wav);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        // Held by pointer because each branch builds its Running from a different call, and
        // Running has no empty state to assign to.
        std::unique_ptr<Running> request;
        if (which == "default")
            request = std::make_unique<Running>(api().get("/me"));
        else if (which == "post4000")
            request = std::make_unique<Running>(api().post("/tts", QJsonObject{{"text", "x"}}, false, 4000));
        else if (which == "complete")
            request = std::make_unique<Running>(api().completeDraft("d1"));
        else if (which == "resume")
            request = std::make_unique<Running>(api().putDraftResume("d1", QJsonObject{}));
        else
            request = std::make_unique<Running>(api().introReply(wav));
        // Only once the request has arrived does advancing the clock measure the wait for the
        // reply. In the "resume write" row, for example, 3999 ms leave it pending and one more
        // ends it at 4000.
        QVERIFY(backend().waitForRequests(1));
        clock.advance(timeoutMs - 1);
        QVERIFY(!request->wait(50));
        clock.advance(1);
        QVERIFY(request->wait());
        QVERIFY(request->outcome().error);
        QCOMPARE(request->outcome().error->status(), 0);
        QCOMPARE(request->outcome().error->message(), QString("网络超时"));
    }

    void replyInTimeIsNotCut()
    {
        FakeClock clock;
        backend().on("GET", "/me", FakeReply::json(QJsonObject{{"ok", true}}).delayed(19000));
        Running request(api().get("/me"));
        QVERIFY(backend().waitForRequests(1));
        // The reply falls due at 19000, 1000 ms inside the default limit. The last advance takes
        // the clock to 24000, past the 20000 mark, while the finished Running is still alive.
        clock.advance(19000);
        QVERIFY(request.wait());
        QVERIFY(request.outcome().value);
        QCOMPARE(request.outcome().value->toObject().value("ok"), QJsonValue(true));
        clock.advance(5000);  // the cancelled time-out must not fire into a finished request
    }

    void clientGoneEndsPendingRequests()
    {
        backend().on("GET", "/me", FakeReply::json(QJsonObject{}).held());
        Running request(api().get("/me"));
        QVERIFY(backend().waitForRequests(1));
        // Destroying the client must resume the waiting coroutine with an error; if it were left
        // suspended, its caller would wait for good.
        m_api.reset();
        QVERIFY(request.wait());
        QVERIFY(request.outcome().error);
        QCOMPARE(request.outcome().error->status(), 0);
        QCOMPARE(request.outcome().error->message(), QString("网络不可用"));
        // Let go only after the outcome has been checked, so the held reply cannot be what ended
        // the request.
        backend().releaseHeld();
    }

    // ---- headers and bodies

    void headersInOrder()
    {
        api().setDeviceId("dev-1");
        api().setToken("tok");
        api().setParentSession("ps");
        backend().setDefaultHandler([](const FakeRequest &) { return FakeReply::json(QJsonObject{}); });

        QVERIFY(run(api().get("/me")).value);
        FakeRequest r = backend().lastRequest();
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Device-Id"), QByteArray("dev-1"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        // The session is set, but this call was not marked as a parent request; having a session
        // is not enough to send it.
        QVERIFY2(!r.hasHeader("X-Parent-Session"), "a child request carries no parent session");
        const auto names = r.headerNames();
        // indexOf() gives -1 for a missing name, which would pass as the smaller side, so the
        // header values are checked before the order.
        QVERIFY(names.indexOf("Content-Type") < names.indexOf("X-Device-Id"));
        QVERIFY(names.indexOf("X-Device-Id") < names.indexOf("Authorization"));

        // The second argument marks the request as a parent one.
        QVERIFY(run(api().get("/account/export", true)).value);
        r = backend().lastRequest();
        QCOMPARE(r.header("X-Parent-Session"), QByteArray("ps"));
        QVERIFY(r.headerNames().indexOf("Authorization") < r.headerNames().indexOf("X-Parent-Session"));

        // deleteResource() is given no mark here and still sends the parent session.
        QVERIFY(run(api().deleteResource("/shares/s1")).value);
        r = backend().lastRequest();
        QCOMPARE(r.method, QByteArray("DELETE"));
        QCOMPARE(r.header("X-Parent-Session"), QByteArray("ps"));

        // A marked request without an open session is still sent, just without the header.
        api().setParentSession(std::nullopt);
        QVERIFY(run(api().post("/children", QJsonObject{{"nickname", "豆豆"}}, true)).value);
        QVERIFY2(!backend().lastRequest().hasHeader("X-Parent-Session"), "no session open, no header");

        api().setToken(std::nullopt);
        api().setDeviceId(std::nullopt);
        QVERIFY(run(api().get("/config")).value);
        r = backend().lastRequest();
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("X-Device-Id"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    }

    void bodies()
    {
        // An empty 204 counts as success, so the checks on value hold for each method although the
        // replies carry nothing.
        backend().setDefaultHandler([](const FakeRequest &) { return FakeReply::empty(204); });
        QVERIFY(run(api().post("/parent-pin/sms")).value);
        // A POST without a body argument sends an empty JSON object, not an empty body; the DELETE
        // at the end sends no bytes.
        QCOMPARE(backend().lastRequest().body, QByteArray("{}"));

        const QJsonObject body{{"text", "小兔子"}, {"n", 2}};
        QVERIFY(run(api().put("/settings", body, true)).value);
        QCOMPARE(backend().lastRequest().method, QByteArray("PUT"));
        // Compares parsed JSON, so the order of keys in the bytes does not matter.
        QCOMPARE(backend().lastRequest().json(), QJsonValue(body));

        QVERIFY(run(api().patch("/books/b1/favorite", QJsonObject{{"favorite", true}})).value);
        QCOMPARE(backend().lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(backend().lastRequest().json().toObject().value("favorite"), QJsonValue(true));

        QVERIFY(run(api().deleteResource("/books/b1")).value);
        QVERIFY(backend().lastRequest().body.isEmpty());
    }

    // ---- URLs

    void idsBecomeOneEncodedSegment()
    {
        // The {id} stands for one path segment, and the handler echoes it decoded, so the
        // comparison proves the round trip: the whole id arrives as one segment with nothing lost.
        backend().route("GET", "/children/{id}/books",
                        [](const FakeRequest &r) { return FakeReply::json(QJsonArray{r.params.value("id")}); });
        // Holds the characters that would end or split a segment (slash, question mark, hash), a
        // space, a percent sign and a dot-dot.
        const QString id = "a/b?c#d %e/../x";
        const Outcome out = run(api().childBooks(id));
        QVERIFY(out.value);
        QCOMPARE(*out.value, QJsonValue(QJsonArray{id}));
        // Slash becomes %2F, question mark %3F, hash %23, space %20 and percent %25. The dots
        // stay, harmless between encoded slashes because they are no segment of their own.
        QCOMPARE(backend().lastRequest().rawPath, QByteArray("/children/a%2Fb%3Fc%23d%20%25e%2F..%2Fx/books"));

        // Two ids, the first of which holds what arg() would read as a marker.
        backend().setDefaultHandler([](const FakeRequest &) { return FakeReply::empty(); });
        // "b/1" is encoded as "b%2F1", which contains "%2". Filling in the ids with one arg() call
        // after another would put the second id there, inside the first.
        QVERIFY(run(api().deleteParentNarration("b/1", "p 2")).value);
        QCOMPARE(backend().lastRequest().rawPath, QByteArray("/books/b%2F1/pages/p%202/parent-narration"));
    }

    void unsafeIdsAreRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("id");
        // Percent-encoding cannot protect these three: an empty id leaves an empty segment, and
        // dots are not encoded, so resolving "/books/.." would drop "books" and address another
        // resource.
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    void unsafeIdsAreRefusedBeforeSending()
    {
        QFETCH(QString, id);
        // The upload names a file that does not exist, yet invalid_id is expected, so the id has
        // to be checked before the file is opened.
        for (const Outcome &out :
             {run(api().deleteBook(id)), run(api().job(id)), run(api().uploadRecording(id, 0, "/nonexistent.wav"))}) {
            QVERIFY(out.error);
            QCOMPARE(out.error->status(), ApiError::kRefusedStatus);
            QVERIFY(out.error->isRefusal());
            QCOMPARE(codeText(*out.error), QString("invalid_id"));
        }
        QVERIFY(nothingSentBefore(api()));
    }

    // Reply bodies are read within ceilings: a longer success fails with its
    // own code, a longer error body fails without its detail, and neither
    // takes the memory it announces.
    void oversizedRepliesAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("bytes");
        // Whether the reply states its length up front. Without that, the ceiling can only be
        // noticed while reading.
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("code");
        QTest::newRow("1 GiB reply, announced") << 200 << (qint64(1) << 30) << true << "reply_too_large";
        QTest::newRow("1 GiB reply, endless") << 200 << (qint64(1) << 30) << false << "reply_too_large";
        // One byte over the ceiling, the shortest reply that must be refused.
        QTest::newRow("reply just over") << 200 << Api::kMaxReplyBytes + 1 << false << "reply_too_large";
        // An oversized error body does not hide the error: status and general message remain, and
        // only the code and detail are lost.
        QTest::newRow("50 MB error body") << 500 << qint64(50'000'000) << true << "<none>";
        QTest::newRow("endless error body") << 400 << (qint64(1) << 30) << false << "<none>";
    }
    void oversizedRepliesAreRefused()
    {
        QFETCH(int, status);
        QFETCH(qint64, bytes);
        QFETCH(bool, announced);
        QFETCH(QString, code);
        backend().on("GET", "/big", FakeReply::streamed(bytes, status, announced));
        // Taken before the request because the peak never falls; the difference afterwards is how
        // far this request pushed it up.
        const qint64 peakBefore = process_memory::peakResident();
        const Outcome out = run(api().get("/big"));
        QVERIFY(out.error);
        // The status the server sent is kept, so a reply that is too large fails with status 200
        // and is told apart by its code.
        QCOMPARE(out.error->status(), status);
        QCOMPARE(codeText(*out.error), code);
        QCOMPARE(out.error->message(), ApiError::kFailedMessage);
        // The sender stops well short of the body; how far past the ceiling it
        // got depends on the socket buffers it filled before the drop reached it.
        QVERIFY2(backend().streamedBytes() < Api::kMaxReplyBytes + 64 * 1024 * 1024,
                 QByteArray::number(backend().streamedBytes()));
        const qint64 grown = process_memory::peakResident() - peakBefore;
        // Checked only where the platform's figure can be relied on; the count of streamed bytes
        // above is checked in any case.
        if (process_memory::kMeaningful)
            QVERIFY2(grown < Api::kMaxReplyBytes + 64 * 1024 * 1024, QByteArray::number(grown));

        // The client is fine afterwards.
        backend().on("GET", "/small", FakeReply::json(QJsonObject{{"ok", true}}));
        const Outcome small = run(api().get("/small"));
        QVERIFY(small.value);
        QCOMPARE(*small.value, QJsonValue(QJsonObject{{"ok", true}}));
    }

    void longServerMessagesAreCut()
    {
        const QString message(10'000, QChar(0x6545));
        backend().on("GET", "/long", FakeReply::error(422, QJsonObject{{"message", message}, {"code", "bad"}}));
        const Outcome out = run(api().get("/long"));
        QVERIFY(out.error);
        // The limit includes the closing mark. Without that last character the text must be an
        // exact prefix of the original, and the code beside it stays untouched.
        QCOMPARE(out.error->message().size(), ApiError::kMaxMessageLength);
        QVERIFY(out.error->message().endsWith(QChar(0x2026)));
        QVERIFY(message.startsWith(out.error->message().chopped(1)));
        QCOMPARE(codeText(*out.error), QString("bad"));
    }

    void queries()
    {
        backend().setDefaultHandler([](const FakeRequest &) { return FakeReply::json(QJsonObject{}); });
        QVERIFY(run(api().get("/drafts/d1/ideas?pageIndex=2")).value);
        QCOMPARE(backend().lastRequest().rawQuery, QByteArray("pageIndex=2"));

        // A query passed as an argument replaces the one written in the path: old=1 is gone from
        // what arrives.
        QVERIFY(run(api().get("/x?old=1", false, ApiQuery{{"a", "b c+&="}, {"day", "2026-12-16"}})).value);
        QCOMPARE(backend().lastRequest().rawPath, QByteArray("/x"));
        // A literal plus must be sent as %2B, because many servers read a bare plus in a query as
        // a space; & and = would split the value.
        QCOMPARE(backend().lastRequest().rawQuery, QByteArray("a=b%20c%2B%26%3D&day=2026-12-16"));

        QVERIFY(run(api().parentDevices("2026-12-16")).value);
        QCOMPARE(backend().lastRequest().path, QString("/parent/devices"));
        QCOMPARE(backend().lastRequest().rawQuery, QByteArray("localDate=2026-12-16"));
    }

    void baseUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com/v1" << true;
        // Plain http is accepted for the loopback hosts only; the private network address further
        // down is refused like a public one.
        QTest::newRow("loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("localhost") << "http://localhost:8080" << true;
        QTest::newRow("plain http") << "http://api.example.com" << false;
        // Begins like the loopback address but is an ordinary host name, so comparing only the
        // start of the host would let it through.
        QTest::newRow("lookalike") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("private address") << "http://192.168.1.2" << false;
        QTest::newRow("other scheme") << "ftp://api.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
    }

    void baseUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(Api::isAcceptedBaseUrl(QUrl(url)), accepted);
    }

    void refusedBaseUrlSendsNothing()
    {
        // Building a client on a refused URL succeeds; the refusal comes with the first request,
        // as an ApiError. The three trailing slashes are dropped from the stored URL.
        Api insecure("http://api.example.com///");
        QCOMPARE(insecure.baseUrl(), QString("http://api.example.com"));
        insecure.setToken("secret");
        const Outcome out = run(insecure.get("/me"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), ApiError::kRefusedStatus);
        QCOMPARE(codeText(*out.error), QString("insecure_base_url"));
        QCOMPARE(api().baseUrl(), backend().baseUrl());
    }

    void headerValuesCannotInjectLines()
    {
        // The line break would end the Authorization header and start a second one chosen by
        // whoever supplied the token.
        api().setToken("tok\r\nX-Evil: 1");
        const Outcome out = run(api().get("/me"));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), ApiError::kRefusedStatus);
        QCOMPARE(codeText(*out.error), QString("invalid_header"));
        // Cleared because the marker request would be refused for the same token and prove
        // nothing.
        api().setToken(std::nullopt);
        QVERIFY(nothingSentBefore(api()));
    }

    // ---- uploads

    void uploadsArriveIntact()
    {
        api().setDeviceId("dev-1");
        api().setToken("tok");
        api().setParentSession("ps");
        backend().route("POST", "/drafts/{id}/recordings", [](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{"transcript", "小猫"}});
        });
        backend().route("POST", "/books/{id}/pages/{page}/parent-narration", [](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{"parentNarrationUrl", "https://cdn/x.wav"}});
        });
        backend().on("POST", "/onboarding/intro-reply", FakeReply::json(QJsonObject{{"reply", "你好"}}));

        QTemporaryDir dir;
        // Non-ASCII characters and quotes in the name test the file name field of the multipart
        // header, where a bare quote would end the value early.
        const QString path = dir.filePath("第1页 \"take\".wav");
        // The length is given because the literal contains NUL bytes, at which a plain C string
        // would stop: 4 + 1 + 3 + 8 = 16.
        QByteArray wav("RIFF\x24\0\0\0WAVEfmt ", 16);
        // Since 7 shares no factor with 256, the bytes run through all 256 values, again and again
        // over the 5000 steps.
        for (int i = 0; i < 5000; ++i)
            wav.append(char(i * 7));
        // Looks like a multipart delimiter; the part must not end here but arrive with these bytes
        // included.
        wav.append("\r\n--boundary\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wav);
        }

        Outcome out = run(api().uploadRecording("d/1", 3, path));
        QVERIFY2(out.value, out.error ? qPrintable(out.error->toString()) : qPrintable(out.otherError));
        QCOMPARE(out.value->toObject().value("transcript"), QJsonValue("小猫"));
        FakeRequest r = backend().lastRequest();
        QCOMPARE(r.rawPath, QByteArray("/drafts/d%2F1/recordings"));
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
        QCOMPARE(r.header("X-Device-Id"), QByteArray("dev-1"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        // The parent session is set for the whole test, but only the parent narration below may
        // carry it.
        QVERIFY(!r.hasHeader("X-Parent-Session"));
        QCOMPARE(r.parts.size(), 2);
        QCOMPARE(r.parts[0].name, QByteArray("pageIndex"));
        QCOMPARE(r.parts[0].data, QByteArray("3"));
        QCOMPARE(r.parts[1].name, QByteArray("file"));
        QCOMPARE(r.parts[1].contentType, QByteArray("audio/wav"));
        // Quotes arrive as %22, while the other characters stay plain UTF-8.
        QCOMPARE(QString::fromUtf8(r.parts[1].filename), QString("第1页 %22take%22.wav"));
        QCOMPARE(r.parts[1].data, wav);

        out = run(api().uploadParentNarration("b1", "p1", path));
        QVERIFY(out.value);
        r = backend().lastRequest();
        QCOMPARE(r.path, QString("/books/b1/pages/p1/parent-narration"));
        QCOMPARE(r.header("X-Parent-Session"), QByteArray("ps"));
        QCOMPARE(r.parts.size(), 1);
        // This endpoint names its file part "audio", where the other two uploads use "file".
        QCOMPARE(r.parts[0].name, QByteArray("audio"));
        QCOMPARE(r.parts[0].data, wav);

        out = run(api().introReply(path));
        QVERIFY(out.value);
        r = backend().lastRequest();
        QVERIFY(!r.hasHeader("X-Parent-Session"));
        QCOMPARE(r.parts.size(), 1);
        QCOMPARE(r.parts[0].name, QByteArray("file"));
    }

    void uploadFailures()
    {
        // A file that cannot be read fails with the file system's error, before sending.
        Outcome out = run(api().introReply("/nonexistent/take.wav"));
        // The failure is no ApiError, so code that catches only ApiError around an upload will
        // miss an unreadable file.
        QVERIFY(!out.error);
        QVERIFY(!out.otherError.isEmpty());
        QVERIFY(backend().requests().isEmpty());

        // The reply of an upload must be an object.
        QTemporaryDir dir;
        const QString path = dir.filePath("a.wav");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        // A list is a fine result for get(), as successReplies() shows, but here it must become an
        // error that keeps status 200.
        backend().on("POST", "/onboarding/intro-reply", FakeReply::json(QJsonArray{1}));
        out = run(api().introReply(path));
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), 200);
        QCOMPARE(out.error->message(), QString("请求失败"));
    }

    // ---- endpoints: method, path and parent marking

    void endpointIndex()
    {
        // Open for the whole table, so whether the header is sent depends only on how each call is
        // marked.
        api().setParentSession("ps");
        backend().setDefaultHandler([](const FakeRequest &) { return FakeReply::json(QJsonObject{}); });
        struct Case
        {
            std::function<QCoro::Task<QJsonValue>(Api &)> call;
            QByteArray method;
            QString path;
            bool parent;
        };
        // Each row pairs a call with the method, path and parent mark it must produce. Ids are
        // plain here because their encoding is tested by idsBecomeOneEncodedSegment().
        const QList<Case> cases = {
            {[](Api &a) { return a.authSms({}); }, "POST", "/auth/sms", false},
            {[](Api &a) { return a.authLogin({}); }, "POST", "/auth/login", false},
            {[](Api &a) { return a.authPair({}); }, "POST", "/auth/pair", false},
            {[](Api &a) { return a.config(); }, "GET", "/config", false},
            {[](Api &a) { return a.me(); }, "GET", "/me", false},
            {[](Api &a) { return a.registerDevice({}); }, "POST", "/devices/me", false},
            {[](Api &a) { return a.exportAccount(); }, "GET", "/account/export", true},
            {[](Api &a) { return a.closeAccount(); }, "POST", "/account/close", true},
            {[](Api &a) { return a.pinStatus(); }, "GET", "/parent-pin/status", false},
            {[](Api &a) { return a.setupPin({}); }, "POST", "/parent-pin/setup", false},
            {[](Api &a) { return a.changePin({}); }, "PUT", "/parent-pin", true},
            {[](Api &a) { return a.sendPinResetSms(); }, "POST", "/parent-pin/sms", false},
            {[](Api &a) { return a.resetPin({}); }, "POST", "/parent-pin/reset", false},
            {[](Api &a) { return a.parentSessionByPin({}); }, "POST", "/parent-session/pin", false},
            {[](Api &a) { return a.reportUsage("c1", {}); }, "POST", "/children/c1/usage", false},
            {[](Api &a) { return a.createChild({}); }, "POST", "/children", true},
            {[](Api &a) { return a.updateChild("c1", {}); }, "PATCH", "/children/c1", true},
            {[](Api &a) { return a.deleteChild("c1"); }, "DELETE", "/children/c1", true},
            {[](Api &a) { return a.childBooks("c1"); }, "GET", "/children/c1/books", false},
            {[](Api &a) { return a.childCollectibles("c1"); }, "GET", "/children/c1/collectibles", false},
            {[](Api &a) { return a.createDraft({}); }, "POST", "/drafts", false},
            {[](Api &a) { return a.selectDraftSeed("d1", {}); }, "PUT", "/drafts/d1/seed", false},
            {[](Api &a) { return a.expandDraft("d1"); }, "POST", "/drafts/d1/expand", false},
            {[](Api &a) { return a.completeDraft("d1"); }, "POST", "/drafts/d1/complete", false},
            {[](Api &a) { return a.forkBook("b1", {}); }, "POST", "/books/b1/fork", false},
            {[](Api &a) { return a.setBookFavorite("b1", {}); }, "PATCH", "/books/b1/favorite", false},
            {[](Api &a) { return a.renameBook("b1", {}); }, "PATCH", "/books/b1/title", true},
            {[](Api &a) { return a.deleteBook("b1"); }, "DELETE", "/books/b1", true},
            {[](Api &a) { return a.parentBook("b1"); }, "GET", "/parent/books/b1", true},
            {[](Api &a) { return a.editPageText("p1", {}); }, "PATCH", "/pages/p1/text", true},
            {[](Api &a) { return a.deletePageRecording("p1"); }, "DELETE", "/pages/p1/recording", true},
            {[](Api &a) { return a.deleteParentNarration("b1", "p1"); }, "DELETE",
             "/books/b1/pages/p1/parent-narration", true},
            {[](Api &a) { return a.childProgress("c1", "2026-12-16"); }, "GET", "/children/c1/progress", false},
            {[](Api &a) { return a.reportDeviceState({}); }, "POST", "/devices/me/state", false},
            {[](Api &a) { return a.parentDevices("2026-12-16"); }, "GET", "/parent/devices", true},
            {[](Api &a) { return a.updateDevice("v1", {}); }, "PATCH", "/parent/devices/v1", true},
            {[](Api &a) { return a.deleteDevice("v1"); }, "DELETE", "/parent/devices/v1", true},
            {[](Api &a) { return a.deviceCommand("v1", {}); }, "POST", "/parent/devices/v1/command", true},
            {[](Api &a) { return a.createPairCode(); }, "POST", "/parent/pair-codes", true},
            {[](Api &a) { return a.bookShares("b1"); }, "GET", "/books/b1/shares", true},
            {[](Api &a) { return a.createShare("b1"); }, "POST", "/books/b1/shares", true},
            {[](Api &a) { return a.revokeShare("s1"); }, "DELETE", "/shares/s1", true},
            {[](Api &a) { return a.reports(); }, "GET", "/reports", true},
            {[](Api &a) { return a.sendReport({}); }, "POST", "/reports", true},
            {[](Api &a) { return a.saveSettings({}); }, "PUT", "/settings", true},
            {[](Api &a) { return a.openListenSession(); }, "POST", "/listen/sessions", true},
            {[](Api &a) { return a.stopListenSession("l1"); }, "POST", "/listen/sessions/l1/stop", false},
            {[](Api &a) { return a.listenChapter("l1", 2); }, "POST", "/listen/sessions/l1/chapters/2", false},
            {[](Api &a) { return a.draft("d1"); }, "GET", "/drafts/d1", false},
            {[](Api &a) { return a.putDraftResume("d1", {}); }, "PUT", "/drafts/d1/resume", false},
            {[](Api &a) { return a.copyDraft("d1", {}); }, "POST", "/drafts/d1/copies", false},
            {[](Api &a) { return a.draftIdeas("d1", 3); }, "GET", "/drafts/d1/ideas", false},
            {[](Api &a) { return a.ideaUsed("d1", {}); }, "POST", "/drafts/d1/ideas/used", false},
            {[](Api &a) { return a.draftTitles("d1"); }, "GET", "/drafts/d1/titles", false},
            {[](Api &a) { return a.transcribe("d1", {}); }, "POST", "/drafts/d1/transcribe", false},
            {[](Api &a) { return a.putDraftPage("d1", 4, {}); }, "PUT", "/drafts/d1/pages/4", false},
            {[](Api &a) { return a.submitPageJob("p1"); }, "POST", "/pages/p1/jobs", false},
            {[](Api &a) { return a.job("j1"); }, "GET", "/jobs/j1", false},
            {[](Api &a) { return a.tts({}); }, "POST", "/tts", false},
        };
        for (const Case &c : cases) {
            const Outcome out = run(c.call(api()));
            const QString step = QString::fromLatin1(c.method) + ' ' + c.path;
            QVERIFY2(out.value, qPrintable(step));
            const FakeRequest r = backend().lastRequest();
            // The path is compared without its query, so the dates and the idea page passed in
            // some rows are not checked here.
            QVERIFY2(r.method == c.method && r.path == c.path, qPrintable(step + " sent " + r.method + ' ' + r.path));
            QVERIFY2(r.hasHeader("X-Parent-Session") == c.parent, qPrintable(step + " parent marking"));
        }
        // One request for each row: a call that sent a second request would break the count.
        QCOMPARE(backend().requests().size(), cases.size());
    }

    void errorText()
    {
        // The text lists status, code and message; a missing code is written as null.
        QCOMPARE(ApiError(409, "书名重复", QString("title_rejected")).toString(),
                 QString("ApiError(409, title_rejected, 书名重复)"));
        QCOMPARE(ApiError(0, "网络超时").toString(), QString("ApiError(0, null, 网络超时)"));
        // what() gives UTF-8 bytes, which is why capture() decodes them with fromUtf8().
        QCOMPARE(QString::fromUtf8(ApiError(0, "网络超时").what()), QString("ApiError(0, null, 网络超时)"));
    }
};

PELLORIA_TEST(TestApi)

}  // namespace tst_api

#include "tst_api.moc"
