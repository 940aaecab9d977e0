#include "fake_book_server.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_listen_server.h"
#include "fake_story_server.h"

#include "base/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>

#include <optional>

namespace {

constexpr quint16 kDefaultPort = 8787;

// Marks the stored book's page (1-based) as having a kept voice recording,
// played from the family's media (a tone) as the real server's are.
void keepFakeRecording(const FakeFamilyBackend &family, FakeBookServer &books, const QString &bookId, int pageIndex,
                       int durationMs)
{
    QJsonObject book = books.record(bookId);
    QJsonArray pages = book.value(QLatin1String("pages")).toArray();
    QJsonObject page = pages.at(pageIndex - 1).toObject();
    page.insert(QStringLiteral("hasRecording"), true);
    page.insert(QStringLiteral("recordingUrl"),
                family.baseUrl() + QStringLiteral("/media/rec-") + page.value(QLatin1String("id")).toString());
    page.insert(QStringLiteral("recordingDurationMs"), durationMs);
    pages.replace(pageIndex - 1, page);
    book.insert(QStringLiteral("pages"), pages);
    books.put(book);
}

QJsonObject fakeReport(const QString &kind, const QString &text, bool handled, int daysAgo)
{
    QJsonObject report{
        {QStringLiteral("kind"), kind},
        {QStringLiteral("text"), text},
        {QStringLiteral("bookId"), QJsonValue()},
        {QStringLiteral("status"), handled ? QStringLiteral("resolved") : QStringLiteral("open")},
        {QStringLiteral("statusText"), handled ? QStringLiteral("已处理") : QStringLiteral("处理中")},
        {QStringLiteral("at"), Clock::instance().now().toUTC().addDays(-daysAgo).toString(Qt::ISODate)},
    };
    if (handled)
        report.insert(QStringLiteral("reply"), QStringLiteral("已修复，更新后即可正常使用。"));
    return report;
}

// Adds a registered device record to the family's device list, once.
void listParentDevice(FakeFamilyControls &controls, QJsonObject device)
{
    const QString id = device.value(QLatin1String("id")).toString();
    for (const QJsonValue &listed : std::as_const(controls.devices)) {
        if (listed.toObject().value(QLatin1String("id")).toString() == id)
            return;
    }
    device.insert(QStringLiteral("online"), true);
    device.insert(QStringLiteral("lastSeenAt"), Clock::instance().now().toUTC().toString(Qt::ISODate));
    device.insert(QStringLiteral("state"), QJsonObject{{QStringLiteral("activity"), QStringLiteral("parent")}});
    device.insert(QStringLiteral("todaySeconds"), 0);
    controls.devices.append(device);
}

// The broken answers --pin-status can give to GET /parent-pin/status.
std::optional<FakeReply> brokenPinStatus(const QString &kind)
{
    if (kind == QLatin1String("empty"))
        return FakeReply::raw({}, 200, "application/json");
    if (kind == QLatin1String("object"))
        return FakeReply::raw("{}", 200, "application/json");
    if (kind == QLatin1String("null"))
        return FakeReply::raw("null", 200, "application/json");
    if (kind == QLatin1String("string"))
        return FakeReply::raw(R"("hasPin")", 200, "application/json");
    if (kind == QLatin1String("yes"))
        return FakeReply::raw(R"({"hasPin":"yes"})", 200, "application/json");
    if (kind == QLatin1String("html"))
        return FakeReply::raw("<!DOCTYPE html><html><body>请先登录无线网络</body></html>", 200,
                              "text/html; charset=utf-8");
    return std::nullopt;
}

// Each live-channel connection that authenticates is flooded with pings
// after delayMs, and nothing it sends is read any more.
void floodEachChannel(FakeBackend &server, int delayMs)
{
    QObject::connect(&server, &FakeBackend::wsClientConnected, &server, [&server, delayMs](QWebSocket *client) {
        QPointer<QWebSocket> guarded(client);
        QObject::connect(client, &QWebSocket::textMessageReceived, &server,
                         [&server, guarded, delayMs](const QString &text) {
                             const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                             if (frame.value(QLatin1String("type")).toString() != QLatin1String("auth"))
                                 return;
                             QTimer::singleShot(delayMs, &server, [&server, guarded] {
                                 if (!guarded)
                                     return;
                                 QTextStream(stdout) << "flooding a live channel with pings" << Qt::endl;
                                 server.wsPingFlood(guarded.data());
                             });
                         });
    });
}

}  // namespace

// The tests' fake family on a fixed loopback port, so that one or more
// copies of the application can be run by hand against it: sign-in by text
// message, the parental PIN, the children and their books (the parent's
// edits and voice-overs too), settings, sharing, the family's devices,
// pairing a child's device, the live channel, the data export and closing
// the account, listening mode (switched on, a branch after the second
// chapter), kept voice recordings and an earlier feedback history, and the
// story service: takes uploaded and heard as the service's own story, idea
// cards, titles, pages drawn (a few seconds each) and drawn again, the
// guide's voice as a tone, story openings, mini books grown, sequels and new
// endings.
//
// Opt-in misbehaviour, for trying the application against a hostile server:
//   --flood-pings           each live-channel connection, 2 s after it
//                           authenticates, gets pings as fast as it takes them
//                           and nothing it sends is read any more
//   --pin-status=KIND       GET /parent-pin/status answers empty, object ({}),
//                           null, string, yes ("hasPin": "yes") or html (an
//                           HTTP 200 with a web page)
//   --never-answer=PATH     requests to PATH get no answer at all (repeatable)
//   --pin-locked=SECONDS    every PIN check is refused as locked for SECONDS
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("the port to listen on (8787)"));
    const QCommandLineOption floodOption(QStringLiteral("flood-pings"));
    const QCommandLineOption pinStatusOption(QStringLiteral("pin-status"), QString(), QStringLiteral("kind"));
    const QCommandLineOption neverOption(QStringLiteral("never-answer"), QString(), QStringLiteral("path"));
    const QCommandLineOption lockedOption(QStringLiteral("pin-locked"), QString(), QStringLiteral("seconds"));
    parser.addOptions({floodOption, pinStatusOption, neverOption, lockedOption});
    bool ok = parser.parse(app.arguments()) && parser.positionalArguments().size() <= 1;
    const QStringList positional = parser.positionalArguments();
    const quint16 port = ok && !positional.isEmpty() ? positional.first().toUShort(&ok) : kDefaultPort;
    const std::optional<FakeReply> pinStatus = parser.isSet(pinStatusOption)
                                                   ? brokenPinStatus(parser.value(pinStatusOption))
                                                   : std::nullopt;
    const int lockSeconds = parser.isSet(lockedOption) ? parser.value(lockedOption).toInt(&ok) : 0;
    if (!ok || port == 0 || lockSeconds < 0 || (parser.isSet(pinStatusOption) && !pinStatus)) {
        QTextStream(stderr) << "usage: fake_backend [--flood-pings] [--pin-status=empty|object|null|string|yes|html]"
                               " [--never-answer=PATH]... [--pin-locked=SECONDS] [port]\n";
        return 2;
    }
    FakeFamilyBackend family(nullptr, port);
    FakeFamilyControls controls(family);
    FakeBookServer books(family);
    FakeListenServer listening(family);
    FakeStoryServer stories(family, books);
    stories.drawingPolls = 2;
    listening.choicesAt[2] = {QStringLiteral("跟着萤火虫走"), QStringLiteral("去小河边看看")};
    QJsonObject listen = family.settings.value(QLatin1String("listen")).toObject();
    listen.insert(QStringLiteral("enabled"), true);
    family.settings.insert(QStringLiteral("listen"), listen);
    family.addChild(QStringLiteral("c1"), QStringLiteral("小豆"), QStringLiteral("younger"), QStringLiteral("🐻"));
    family.addChild(QStringLiteral("c2"), QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
    // A finished book to read, edit and share, and a draft to go on with.
    books.addFinished(QStringLiteral("c1"), QStringLiteral("b1"), 3, QStringLiteral("月亮船"));
    books.addDraft(QStringLiteral("c1"), QStringLiteral("d1"), 1);
    // Kept voice recordings (the privacy pages list and delete them) and an
    // earlier feedback history.
    keepFakeRecording(family, books, QStringLiteral("b1"), 1, 65000);
    keepFakeRecording(family, books, QStringLiteral("b1"), 3, 12000);
    keepFakeRecording(family, books, QStringLiteral("d1"), 1, 8000);
    controls.reports = QJsonArray{
        fakeReport(QStringLiteral("功能问题"), QStringLiteral("朗读有时没有声音"), true, 3),
        fakeReport(QStringLiteral("作品内容"), QString(), false, 1),
    };
    // A copy of the application signed in against an earlier run of this
    // backend stays signed in (the sign-in token is always the same).
    family.acceptToken(family.loginToken.toString());
    if (parser.isSet(floodOption))
        floodEachChannel(family.server(), 2000);
    if (pinStatus)
        family.server().on("GET", QStringLiteral("/parent-pin/status"), *pinStatus);
    if (lockSeconds > 0) {
        const QJsonObject detail{{QStringLiteral("code"), QStringLiteral("pin_locked")},
                                 {QStringLiteral("message"), QStringLiteral("输错次数太多")},
                                 {QStringLiteral("retryAfter"), lockSeconds}};
        family.server().on("POST", QStringLiteral("/parent-session/pin"),
                           FakeReply::raw(QJsonDocument(QJsonObject{{QStringLiteral("detail"), detail}}).toJson(), 423,
                                          "application/json"));
    }
    for (const QString &path : parser.values(neverOption))
        family.server().setErrorForPath(path, FakeReply::json(QJsonObject()).never());
    QObject::connect(&family.server(), &FakeBackend::requestLogged, &app, [&](const FakeRequest &request) {
        QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
        // A parent's device that registers, or signs in by text message, is
        // one of the family's devices.
        if (request.method == "POST" && request.path == QLatin1String("/devices/me") && family.device)
            listParentDevice(controls, *family.device);
        const QJsonObject body = request.json().toObject();
        if (request.method == "POST" && request.path == QLatin1String("/auth/login")
            && body.value(QLatin1String("code")).toString() == family.smsCode
            && !body.value(QLatin1String("deviceId")).toString().isEmpty()) {
            listParentDevice(controls,
                             QJsonObject{{QStringLiteral("id"), body.value(QLatin1String("deviceId"))},
                                         {QStringLiteral("name"), body.value(QLatin1String("deviceName"))},
                                         {QStringLiteral("kind"), QStringLiteral("parent")},
                                         {QStringLiteral("platform"), body.value(QLatin1String("platform"))},
                                         {QStringLiteral("appVersion"), body.value(QLatin1String("appVersion"))}});
        }
    });
    QTextStream(stdout) << "fake backend on " << family.baseUrl() << Qt::endl
                        << "sign in with " << family.phone << " and the code " << family.smsCode << "; parental PIN "
                        << controls.pin.value_or(QString()) << ", PIN reset code " << controls.resetCode << Qt::endl;
    return app.exec();
}
