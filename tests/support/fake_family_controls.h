#pragma once

#include "fake_family_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWebSocket;

// The parent's side of a FakeFamilyBackend: the parental PIN and parent
// session, usage reports, devices and pairing codes, share links, feedback
// reports, settings, listen sessions, progress, and the live channel's
// protocol (a hello for every auth frame with an accepted token, and events
// pushed to every authenticated socket).
//
// Routes are added to the family's server; its scripted replies and errors
// still win (server().once(...), server().setErrorForPath(...)).
//
//     FakeFamilyBackend family;
//     FakeFamilyControls controls(family);
//     controls.pin = "2468";
//     ... sign in an AppState, then:
//     controls.waitForAuthenticated(1);
//     controls.pushEvent({{"type", "command"}, {"command", "rest"}});
class FakeFamilyControls : public QObject
{
    Q_OBJECT
public:
    explicit FakeFamilyControls(FakeFamilyBackend &family, QObject *parent = nullptr);

    [[nodiscard]] FakeFamilyBackend &family() { return m_family; }
    [[nodiscard]] FakeBackend &server() { return m_family.server(); }

    // ---- the parental PIN (the family's hasPin follows it)
    std::optional<QString> pin = QStringLiteral("2468");
    // POST /parent-pin/setup answers 403 "need_sms" (the account must confirm by text message).
    bool setupNeedsSms = false;
    // The text-message code POST /parent-pin/reset accepts.
    QString resetCode = QStringLiteral("246810");
    // What POST /parent-pin/sms answers as the masked number.
    QString maskedPhone = QStringLiteral("138****0000");
    // The parent-session value the next correct PIN or reset issues.
    QString parentToken = QStringLiteral("parent-session-7f3a");
    int failedPins = 0;  // wrong PINs counted since the last correct one

    // ---- usage: the seconds other devices counted today, per child; POST
    // /children/{id}/usage answers the reported seconds plus these.
    QMap<QString, int> otherDeviceSeconds;
    QMap<QString, int> reportedSeconds;  // the last report per child

    // ---- devices, pairing, sharing, reports, progress (edit freely)
    // GET /parent/devices; a record whose id is the asking device's comes with
    // "isThisDevice" true. A device that signs in with a pair code is added
    // (online, kept for the code's child) and "devices" goes to the live channel.
    // POST /parent/devices/{id}/command sends {"type": "command", "command"}
    // to that device's live channel and answers {"sent"}: whether the device
    // is online or got it.
    QJsonArray devices;
    QMap<QString, QJsonArray> shares;  // book id -> share records
    QJsonArray reports;                // GET /reports
    QJsonObject progress;              // GET /children/{id}/progress
    // What POST /parent/pair-codes answers; the family then accepts it once,
    // for the child asked for.
    QString pairCode = QStringLiteral("482913");
    // PUT /settings answers 422 with this message when set (nothing stored).
    std::optional<QString> refuseSettings;
    int listenSessions = 0;  // sessions opened so far

    // ---- live channel
    // Answer auth frames with an accepted token by {"type": "hello"}.
    bool autoHello = true;
    [[nodiscard]] int authenticatedCount() const;
    // Sends the event to every socket that received a hello.
    void pushEvent(const QJsonObject &event);
    bool waitForAuthenticated(int count, int timeoutMs = 5000);
    // Auth frames received, in order (they carry the token).
    [[nodiscard]] const QList<QJsonObject> &authFrames() const { return m_authFrames; }

private:
    void installRoutes();
    void watch(QWebSocket *client);
    void addPairedDevice(const QString &deviceId, const QJsonObject &body, const QString &childId);
    // Sends the event to the authenticated sockets of one device; how many got it.
    int pushEventTo(const QString &deviceId, const QJsonObject &event);
    [[nodiscard]] bool signedIn(const FakeRequest &request) const;

    FakeFamilyBackend &m_family;
    QList<QPointer<QWebSocket>> m_authenticated;
    QMap<QWebSocket *, QString> m_socketDevices;  // the "deviceId" of each socket's auth frame
    QList<QJsonObject> m_authFrames;
};
