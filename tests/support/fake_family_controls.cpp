/*
 * Adds the parent's side to a FakeFamilyBackend: PIN, usage, devices, pairing, shares, reports,
 * settings and the live channel. The HTTP routes go onto the family's own server and use its
 * sign-in check, and several of them write back into the family, so both objects describe one
 * state. Pairing crosses over twice: a route here arms the family's pair code, and the family's
 * paired signal then lists the new device. On the live channel, watch() registers a socket once
 * its auth frame is accepted, and the push methods send to the registered sockets that are still
 * connected.
 */
#include "fake_family_controls.h"

#include "base/clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>

namespace {

// extra carries additional fields of the error body. Its own "code" or "message" would be
// overwritten by the arguments.
FakeReply refused(int status, const QString &code, const QString &message, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("code"), code);
    extra.insert(QStringLiteral("message"), message);
    return FakeReply::error(status, extra);
}

// Takes the time from Clock::instance(), so under a fake clock these stamps follow the test's
// time. The result is UTC in whole seconds: isoIn(600) at 09:00:00 UTC gives a time of 09:10:00Z.
QString isoIn(int seconds)
{
    return Clock::instance().now().toUTC().addSecs(seconds).toString(Qt::ISODate);
}

}  // namespace

// Keeps a reference to family, which must therefore outlive this object's use of it. Sockets are
// watched from their connection on, because the auth frame is the first thing needed from them.
FakeFamilyControls::FakeFamilyControls(FakeFamilyBackend &family, QObject *parent)
    : QObject(parent)
    , m_family(family)
{
    installRoutes();
    connect(&server(), &FakeBackend::wsClientConnected, this, &FakeFamilyControls::watch);
    connect(&m_family, &FakeFamilyBackend::paired, this, &FakeFamilyControls::addPairedDevice);
}

// Called from within POST /auth/pair, before its reply is returned. Clearing the family's code
// makes the next pairing attempt fail until a new code is requested; a different code that a test
// has set on the family itself is left in place.
void FakeFamilyControls::addPairedDevice(const QString &deviceId, const QJsonObject &body, const QString &childId)
{
    // A pair code works once.
    if (m_family.pairCode == pairCode)
        m_family.pairCode.clear();
    QJsonObject record{
        {QStringLiteral("id"), deviceId},
        {QStringLiteral("name"), body.value(QLatin1String("name"))},
        {QStringLiteral("kind"), QStringLiteral("child")},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("platform"), body.value(QLatin1String("platform"))},
        {QStringLiteral("appVersion"), body.value(QLatin1String("appVersion"))},
        {QStringLiteral("online"), true},
        {QStringLiteral("lastSeenAt"), isoIn(0)},
        {QStringLiteral("state"),
         QJsonObject{{QStringLiteral("activity"), QStringLiteral("home")}, {QStringLiteral("childId"), childId}}},
        {QStringLiteral("todaySeconds"), 0},
        {QStringLiteral("isThisDevice"), false},
    };
    // A device that pairs again replaces its old record, so it is listed once, at the end, with
    // fresh state.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices.at(i).toObject().value(QLatin1String("id")).toString() == deviceId) {
            devices.removeAt(i);
            break;
        }
    }
    devices.append(record);
    // Sent after the list has changed, so a client that reloads its devices on this event finds
    // the new one.
    pushEvent({{QStringLiteral("type"), QStringLiteral("devices")}});
}

// Returns the number of sockets the event was sent to. A device with two open connections gets it
// on both and counts as 2; a device without a live connection gives 0.
int FakeFamilyControls::pushEventTo(const QString &deviceId, const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    int sent = 0;
    for (const auto &socket : std::as_const(m_authenticated)) {
        // Nothing here takes a closed socket off m_authenticated, so an entry may be null or no
        // longer connected and must be checked before use.
        if (socket && socket->state() == QAbstractSocket::ConnectedState && m_socketDevices.value(socket) == deviceId) {
            socket->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}

bool FakeFamilyControls::signedIn(const FakeRequest &request) const
{
    return m_family.isSignedIn(request);
}

void FakeFamilyControls::installRoutes()
{
    // These routes are registered on the server directly and not through the family's serve(), so
    // holdPaths has no effect on them.
    FakeBackend &s = server();
    // Routes answer 401 without a token the family issued, like the real server.
    auto guarded = [this](FakeHandler handler) {
        // The inner handler is moved into the returned function because that function is called
        // long after installRoutes() has ended. On a 401 the handler does not run, so a refused
        // request changes nothing.
        return [this, handler = std::move(handler)](const FakeRequest &request) {
            return signedIn(request) ? handler(request) : FakeFamilyBackend::unauthorised();
        };
    };

    // ---- the PIN and the parent session
    s.route("GET", QStringLiteral("/parent-pin/status"), guarded([this](const FakeRequest &) {
                // pin decides here, and the family's hasPin is brought into line with it on each
                // request, even if a test had set the flag differently.
                m_family.hasPin = pin.has_value();
                return FakeReply::json(QJsonObject{{QStringLiteral("hasPin"), pin.has_value()},
                                                   {QStringLiteral("phone"), m_family.phone}});
            }));
    s.route("POST", QStringLiteral("/parent-pin/setup"), guarded([this](const FakeRequest &request) {
                if (setupNeedsSms)
                    return refused(403, QStringLiteral("need_sms"), QStringLiteral("请先验证手机号"));
                pin = request.json().toObject().value(QLatin1String("pin")).toString();
                m_family.hasPin = true;
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));
    s.route("PUT", QStringLiteral("/parent-pin"), guarded([this](const FakeRequest &request) {
                // Changing the PIN needs the parent session as well as the sign-in. The session is
                // the parentToken that the reset and the PIN entry routes below hand out.
                if (request.header("X-Parent-Session") != parentToken.toUtf8())
                    return refused(403, QStringLiteral("parent_session"), QStringLiteral("请先输入家长密码"));
                pin = request.json().toObject().value(QLatin1String("pin")).toString();
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));
    s.route("POST", QStringLiteral("/parent-pin/sms"), guarded([this](const FakeRequest &) {
                return FakeReply::json(QJsonObject{{QStringLiteral("phone"), maskedPhone}});
            }));
    s.route("POST", QStringLiteral("/parent-pin/reset"), guarded([this](const FakeRequest &request) {
                const QJsonObject body = request.json().toObject();
                // A wrong code leaves the old PIN and the failure count alone. A right one sets
                // the new PIN, forgets the failures and opens a parent session at once, so the PIN
                // need not be entered again.
                if (body.value(QLatin1String("code")).toString() != resetCode)
                    return refused(400, QStringLiteral("code_wrong"), QStringLiteral("验证码不正确"));
                pin = body.value(QLatin1String("pin")).toString();
                m_family.hasPin = true;
                failedPins = 0;
                return FakeReply::json(QJsonObject{{QStringLiteral("parentToken"), parentToken}});
            }));
    s.route("POST", QStringLiteral("/parent-session/pin"), guarded([this](const FakeRequest &request) {
                // A missing PIN is answered with 409 and not with 403, so a client can tell "set
                // one up" from "try again". It does not count as a failed attempt.
                if (!pin)
                    return refused(409, QStringLiteral("pin_missing"), QStringLiteral("还没有设置家长密码"));
                if (request.json().toObject().value(QLatin1String("pin")).toString() != *pin) {
                    // Counted before the reply is built, so the number includes this attempt:
                    // after a correct entry, two wrong ones report 1 and 2.
                    ++failedPins;
                    return refused(403, QStringLiteral("pin_wrong"), QStringLiteral("密码不对"),
                                   QJsonObject{{QStringLiteral("failed"), failedPins}});
                }
                failedPins = 0;
                return FakeReply::json(QJsonObject{{QStringLiteral("parentToken"), parentToken}});
            }));

    // ---- usage
    s.route("POST", QStringLiteral("/children/{id}/usage"), guarded([this](const FakeRequest &request) {
                const QString child = request.params.value(QStringLiteral("id"));
                const int seconds = request.json().toObject().value(QLatin1String("activeSeconds")).toInt();
                // The reported seconds replace the earlier report and are not added to it, so a
                // client sends its running total. With 300 seconds on other devices, a report of
                // 600 is answered with 900, and a following report of 660 with 960.
                reportedSeconds.insert(child, seconds);
                return FakeReply::json(
                    QJsonObject{{QStringLiteral("activeSeconds"), seconds + otherDeviceSeconds.value(child)}});
            }));

    // ---- devices and pairing
    s.route("GET", QStringLiteral("/parent/devices"), guarded([this](const FakeRequest &request) {
                const QString asking = QString::fromUtf8(request.header("X-Device-Id"));
                QJsonArray listed;
                for (const QJsonValue &value : std::as_const(devices)) {
                    QJsonObject device = value.toObject();
                    // The mark is set on a copy, since it depends on who asks and must not stay in
                    // devices. The empty check keeps a request without a device id from matching a
                    // record without one.
                    if (!asking.isEmpty() && device.value(QLatin1String("id")).toString() == asking)
                        device.insert(QStringLiteral("isThisDevice"), true);
                    listed.append(device);
                }
                return FakeReply::json(listed);
            }));
    s.route("PATCH", QStringLiteral("/parent/devices/{id}"), guarded([this](const FakeRequest &request) {
                const QString id = request.params.value(QStringLiteral("id"));
                const QJsonObject body = request.json().toObject();
                for (qsizetype i = 0; i < devices.size(); ++i) {
                    QJsonObject device = devices.at(i).toObject();
                    if (device.value(QLatin1String("id")).toString() != id)
                        continue;
                    // Merges the body into the record: fields that were sent are replaced or
                    // added, the others stay.
                    for (auto it = body.begin(); it != body.end(); ++it)
                        device.insert(it.key(), it.value());
                    devices.replace(i, device);
                    return FakeReply::json(device);
                }
                return refused(404, QStringLiteral("not_found"), QStringLiteral("设备不存在"));
            }));
    s.route("DELETE", QStringLiteral("/parent/devices/{id}"), guarded([this](const FakeRequest &request) {
                const QString id = request.params.value(QStringLiteral("id"));
                for (qsizetype i = 0; i < devices.size(); ++i) {
                    if (devices.at(i).toObject().value(QLatin1String("id")).toString() == id) {
                        devices.removeAt(i);
                        break;
                    }
                }
                // The device leaves the family at once: told on its live
                // channel, and refused on its next request.
                pushEventTo(id, {{QStringLiteral("type"), QStringLiteral("command")},
                                 {QStringLiteral("command"), QStringLiteral("signout")}});
                // The token itself stays accepted, so other devices that use it remain signed in.
                // A new login or pairing of this device lifts the removal. An id that is not
                // listed takes the same path and is also answered with ok.
                m_family.removeDevice(id);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));
    s.route("POST", QStringLiteral("/parent/devices/{id}/command"), guarded([this](const FakeRequest &request) {
                const QString id = request.params.value(QStringLiteral("id"));
                bool online = false;
                for (const QJsonValue &device : std::as_const(devices)) {
                    if (device.toObject().value(QLatin1String("id")).toString() == id)
                        online = device.toObject().value(QLatin1String("online")).toBool();
                }
                const QJsonValue command = request.json().toObject().value(QLatin1String("command"));
                const int reached = pushEventTo(id, {{QStringLiteral("type"), QStringLiteral("command")},
                                                     {QStringLiteral("command"), command}});
                // Counts as sent if the device is listed as online or a socket was really reached,
                // so a test can have a command succeed without opening a live channel.
                return FakeReply::json(QJsonObject{{QStringLiteral("sent"), online || reached > 0}});
            }));
    s.route("POST", QStringLiteral("/parent/pair-codes"), guarded([this](const FakeRequest &request) {
                // Arms POST /auth/pair with this code and child. The code ends by being used, in
                // addPairedDevice(); expiresAt, ten minutes ahead, is only told to the client.
                m_family.pairCode = pairCode;
                m_family.pairChildId = request.json().toObject().value(QLatin1String("childId")).toString();
                return FakeReply::json(
                    QJsonObject{{QStringLiteral("code"), pairCode}, {QStringLiteral("expiresAt"), isoIn(600)}});
            }));
    // A listed device's report of what it is doing shows in the list.
    s.route("POST", QStringLiteral("/devices/me/state"), guarded([this](const FakeRequest &request) {
                const QString asking = QString::fromUtf8(request.header("X-Device-Id"));
                for (qsizetype i = 0; i < devices.size(); ++i) {
                    QJsonObject device = devices.at(i).toObject();
                    // The asking device is known by its header alone. One that is not listed, such
                    // as a parent's device, is still answered with ok but changes nothing.
                    if (asking.isEmpty() || device.value(QLatin1String("id")).toString() != asking)
                        continue;
                    device.insert(QStringLiteral("state"), request.json().toObject());
                    device.insert(QStringLiteral("online"), true);
                    device.insert(QStringLiteral("lastSeenAt"), isoIn(0));
                    devices.replace(i, device);
                    break;
                }
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));

    // ---- sharing and reports
    s.route("GET", QStringLiteral("/books/{id}/shares"), guarded([this](const FakeRequest &request) {
                return FakeReply::json(shares.value(request.params.value(QStringLiteral("id"))));
            }));
    s.route("POST", QStringLiteral("/books/{id}/shares"), guarded([this](const FakeRequest &request) {
                const QString book = request.params.value(QStringLiteral("id"));
                // operator[] creates the list for a book without shares, and holding a reference
                // makes the append below change the stored list and not a copy.
                QJsonArray &list = shares[book];
                const QString id = QStringLiteral("sh-%1").arg(list.size() + 1);
                const QJsonObject share{
                    {QStringLiteral("id"), id},
                    {QStringLiteral("url"), QStringLiteral("https://share.example.com/s/") + id},
                    {QStringLiteral("hideName"), request.json().toObject().value(QLatin1String("hideName")).toBool()},
                    {QStringLiteral("createdAt"), isoIn(0)},
                    {QStringLiteral("expiresAt"), isoIn(7 * 24 * 3600)},
                };
                list.append(share);
                return FakeReply::json(share);
            }));
    s.route("DELETE", QStringLiteral("/shares/{id}"), guarded([this](const FakeRequest &request) {
                const QString id = request.params.value(QStringLiteral("id"));
                // The path names a share but not its book, so the lists of all books are searched.
                // Leaving the inner loop after a removal also avoids going on with an index that
                // has shifted.
                for (auto it = shares.begin(); it != shares.end(); ++it) {
                    for (qsizetype i = 0; i < it->size(); ++i) {
                        if (it->at(i).toObject().value(QLatin1String("id")).toString() == id) {
                            it->removeAt(i);
                            break;
                        }
                    }
                }
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));
    s.route("GET", QStringLiteral("/reports"),
            guarded([this](const FakeRequest &) { return FakeReply::json(reports); }));
    s.route("POST", QStringLiteral("/reports"), guarded([this](const FakeRequest &request) {
                QJsonObject report = request.json().toObject();
                // The server's own fields are written over whatever the client sent under these
                // names, so a new report starts open and without a reply.
                report.insert(QStringLiteral("status"), QStringLiteral("open"));
                report.insert(QStringLiteral("statusText"), QStringLiteral("处理中"));
                report.insert(QStringLiteral("reply"), QJsonValue::Null);
                report.insert(QStringLiteral("at"), isoIn(0));
                // Put in front, so that GET /reports lists the newest report first.
                reports.prepend(report);
                return FakeReply::json(report);
            }));

    // ---- settings, listening and progress
    s.route("PUT", QStringLiteral("/settings"), guarded([this](const FakeRequest &request) {
                // When set, the text becomes the error's message and the stored settings stay
                // untouched.
                if (refuseSettings)
                    return refused(422, QStringLiteral("invalid_settings"), *refuseSettings);
                // Replaces the whole form, unlike the PATCH routes: a field missing from the body
                // is gone afterwards. GET /me then shows the new settings, as it reads the same
                // member.
                m_family.settings = request.json().toObject();
                return FakeReply::json(m_family.settings);
            }));
    s.route("POST", QStringLiteral("/listen/sessions"), guarded([this](const FakeRequest &request) {
                const QJsonObject body = request.json().toObject();
                // The counter makes each session's id distinct and lets the number of started
                // sessions be checked. Stories and chapters are fixed; partnerTheme is echoed from
                // the request.
                ++listenSessions;
                return FakeReply::json(QJsonObject{
                    {QStringLiteral("id"), QStringLiteral("ls-%1").arg(listenSessions)},
                    {QStringLiteral("stories"), 2},
                    {QStringLiteral("chapters"), 3},
                    {QStringLiteral("partnerTheme"), body.value(QLatin1String("partnerTheme"))},
                });
            }));
    // Sessions are not tracked, so any id is answered with ok.
    s.route("POST", QStringLiteral("/listen/sessions/{id}/stop"), guarded([](const FakeRequest &) {
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }));
    s.route("GET", QStringLiteral("/children/{id}/progress"),
            guarded([this](const FakeRequest &) { return FakeReply::json(progress); }));
}

// ---------------------------------------------------------------------------
// Live channel

void FakeFamilyControls::watch(QWebSocket *client)
{
    // The QPointer turns null when the socket is deleted, so the copies kept beyond this call can
    // be tested instead of dangling.
    QPointer<QWebSocket> socket(client);
    connect(client, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (!socket)
            return;
        // Text that is not a JSON object gives an empty object here, which has no type and is
        // ignored like any other frame that is not an auth frame.
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(QLatin1String("type")).toString() != QLatin1String("auth"))
            return;
        // Recorded before the check, so refused attempts can be inspected too.
        m_authFrames << frame;
        // With autoHello off, or with a token or device the family refuses, the client gets no
        // answer. Its socket stays open but unregistered, so pushes do not reach it.
        if (!autoHello
            || !m_family.isSignedIn(frame.value(QLatin1String("token")).toString(),
                                    frame.value(QLatin1String("deviceId")).toString()))
            return;
        m_authenticated << socket;
        m_socketDevices.insert(socket, frame.value(QLatin1String("deviceId")).toString());
        // The raw pointer is captured because a QPointer is already null when destroyed() is
        // emitted and could not find the entry. Without the removal, a later socket at the same
        // address could be taken for the old device.
        connect(socket, &QObject::destroyed, this, [this, raw = socket.data()] { m_socketDevices.remove(raw); });
        socket->sendTextMessage(QStringLiteral(R"({"type":"hello"})"));
    });
}

// Counts afresh at each call, so the number falls again when a client disconnects.
int FakeFamilyControls::authenticatedCount() const
{
    int count = 0;
    for (const auto &socket : m_authenticated) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

// Sends to each connected client that has authenticated, whichever device it belongs to;
// pushEventTo() is the variant for a single device.
void FakeFamilyControls::pushEvent(const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    for (const auto &socket : std::as_const(m_authenticated)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(text);
    }
}

bool FakeFamilyControls::waitForAuthenticated(int count, int timeoutMs)
{
    // Waiting runs the event loop, which the server needs to receive the auth frames at all. The
    // timeout is in real time and does not depend on the fake clock. More clients than asked for
    // also satisfy it, and false means the time ran out.
    return QTest::qWaitFor([&] { return authenticatedCount() >= count; }, timeoutMs);
}
