#pragma once

#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// A FakeBackend that plays one family's account: sign-in by text-message code
// and by pairing code, GET /config, GET /me, device registration, the PIN
// status, the children (added, changed and removed by the parent) and their
// books, closing and exporting the account. Requests are checked for a token
// the backend issued ("Authorization: Bearer ...") from a device that was not
// removed from the family; anything else on an authenticated route answers 401.
//
// The family is plain data the test edits before (or between) requests. Later
// work adds its own routes with install...() style helpers or
// server().route(); scripted replies and errors of FakeBackend still win over
// these routes (server().once(...), server().setErrorForPath(...)).
//
//     FakeFamilyBackend backend;
//     backend.addChild("c1", "小米", "older", "🐼");
//     Api api(backend.baseUrl());
class FakeFamilyBackend : public QObject
{
    Q_OBJECT
public:
    // port 0 picks a free port (tests); the runnable backend passes a fixed one.
    explicit FakeFamilyBackend(QObject *parent = nullptr, quint16 port = 0);

    [[nodiscard]] FakeBackend &server() { return m_server; }
    [[nodiscard]] QString baseUrl() const { return m_server.baseUrl(); }

    // A JSON Web Token the application can read: header.payload.signature,
    // base64url without padding, with the claims "exp" and "scope".
    static QString makeToken(qint64 expiresAtSeconds, const QString &scope = QStringLiteral("guardian"),
                             const QString &subject = QStringLiteral("family-1"));
    // Accepts token on authenticated routes from now on (as if issued earlier).
    void acceptToken(const QString &token) { m_validTokens.insert(token); }
    void revokeToken(const QString &token) { m_validTokens.remove(token); }
    void revokeAllTokens() { m_validTokens.clear(); }
    [[nodiscard]] bool isAccepted(const QString &token) const { return m_validTokens.contains(token); }
    // Whether a request (or a live-channel auth frame) of this device with
    // this token is signed in: an accepted token from a device still in the family.
    [[nodiscard]] bool isSignedIn(const QString &token, const QString &deviceId) const;
    [[nodiscard]] bool isSignedIn(const FakeRequest &request) const;
    // Signs the device out (its sign-in is refused from now on) until it signs in again.
    void removeDevice(const QString &deviceId) { m_removedDevices.insert(deviceId); }

    // The 401 reply of an authenticated route to a request without an accepted token.
    static FakeReply unauthorised();

    // Adds a server child record {"id", "nickname", "ageBucket", "avatar"}.
    void addChild(const QString &id, const QString &nickname, const QString &ageBucket = QStringLiteral("younger"),
                  const QString &avatar = QStringLiteral("🐻"));

    // ---- the family (edit freely)
    QString phone = QStringLiteral("13800000000");
    // The text-message code POST /auth/login accepts.
    QString smsCode = QStringLiteral("123456");
    // The token the next sign-in issues (then accepted); a null QJsonValue or
    // another type stands for a reply without a usable token.
    QJsonValue loginToken;
    // Pairing: the code, the token it issues and the child it binds. The
    // device that pairs is bound to that child: GET /me with its token says so
    // (the parent's token keeps the family's boundChildId).
    QString pairCode = QStringLiteral("654321");
    QJsonValue pairToken;
    QString pairChildId;
    QJsonObject config;  // GET /config
    // Server child records. POST /children adds one with a new id, PATCH
    // /children/{id} changes one, DELETE /children/{id} removes it and its books.
    QJsonArray children;
    QJsonObject settings;  // the server's settings form
    bool voiceConsent = true;
    std::optional<QString> boundChildId;
    // This device's record; none makes GET /me leave "device" out (the
    // application then registers with POST /devices/me).
    std::optional<QJsonObject> device;
    // Sent by GET /me as "renewedToken" (and then accepted) when set.
    std::optional<QString> renewedToken;
    bool hasPin = true;
    QMap<QString, QJsonArray> books;         // child id -> server book records
    QMap<QString, QJsonArray> collectibles;  // child id -> earned entries
    bool closed = false;                     // POST /account/close was called
    // Paths (as routed, e.g. "/me") whose replies wait for server().releaseHeld().
    QSet<QString> holdPaths;

    // What GET /me answers for the family as it stands (for the parent's token).
    [[nodiscard]] QJsonObject meReply() const;

    // The server settings form of ParentSettings' defaults.
    static QJsonObject defaultSettings();

    // The token of a request's "Authorization: Bearer" header, or empty.
    [[nodiscard]] static QString bearerOf(const FakeRequest &request);

signals:
    // A device signed in with the pair code: its X-Device-Id, the request's
    // body ("code", "deviceId", "name", "platform", "appVersion") and the child.
    void paired(const QString &deviceId, const QJsonObject &body, const QString &childId);

private:
    void installRoutes();
    [[nodiscard]] bool authorised(const FakeRequest &request) const;
    [[nodiscard]] qsizetype childIndex(const QString &id) const;  // -1 when none
    [[nodiscard]] QString newChildId() const;
    static FakeReply childNotFound();
    // Routes path to handler, holding its replies while path is in holdPaths.
    void serve(const QByteArray &method, const QString &path, FakeHandler handler);

    FakeBackend m_server;
    QSet<QString> m_validTokens;
    QSet<QString> m_removedDevices;
    QMap<QString, QString> m_pairedChildren;  // pair token -> the child its device is bound to
};
