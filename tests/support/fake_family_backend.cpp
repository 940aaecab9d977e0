/*
 * Answers a family's HTTP requests from plain members that a test can edit at any time.
 * installRoutes() registers the handlers through serve(), which can hold back their replies.
 * Signing in by text-message code or pairing code puts a token into m_validTokens, and the
 * handlers for family data first check that token together with the X-Device-Id header against
 * m_removedDevices. Handlers read and change the members directly, so a change made by one request
 * shows in the next one.
 */
#include "fake_family_backend.h"

#include <QJsonDocument>

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

FakeReply FakeFamilyBackend::unauthorised()
{
    return FakeReply::error(401, QJsonObject{{QStringLiteral("code"), QStringLiteral("unauthorized")},
                                             {QStringLiteral("message"), QStringLiteral("请重新登录")}});
}

// m_server gets no parent because it is a member and is destroyed with this object. The two tokens
// made here are not accepted yet: a request carrying one gets a 401 until a sign-in issues it or a
// test calls acceptToken().
FakeFamilyBackend::FakeFamilyBackend(QObject *parent, quint16 port)
    : QObject(parent)
    , config{{QStringLiteral("aiProvider"), QStringLiteral("remote")},
             {QStringLiteral("modelName"), QStringLiteral("测试模型")}}
    , settings(defaultSettings())
    , m_server(nullptr, port)
{
    loginToken = makeToken(4102444800);  // 2100-01-01
    pairToken = makeToken(4102444800, QStringLiteral("device"), QStringLiteral("device-1"));
    installRoutes();
}

QString FakeFamilyBackend::makeToken(qint64 expiresAtSeconds, const QString &scope, const QString &subject)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QJsonObject claims{{QStringLiteral("sub"), subject},
                             {QStringLiteral("scope"), scope},
                             {QStringLiteral("exp"), expiresAtSeconds}};
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature is a fixed word, and equal arguments give an equal token. Sign-in checks look
    // the whole string up in m_validTokens and do not read its claims, so a token with a past
    // expiry still works here if it was accepted.
    return QString::fromLatin1(header + '.' + payload + '.' + base64Url("signature"));
}

void FakeFamilyBackend::addChild(const QString &id, const QString &nickname, const QString &ageBucket,
                                 const QString &avatar)
{
    children.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("nickname"), nickname},
                                {QStringLiteral("ageBucket"), ageBucket},
                                {QStringLiteral("avatar"), avatar}});
}

QJsonObject FakeFamilyBackend::defaultSettings()
{
    return QJsonObject{
        {QStringLiteral("dailyLimitMinutes"), 30},
        {QStringLiteral("quietEnabled"), true},
        {QStringLiteral("quietStart"), QStringLiteral("21:00")},
        {QStringLiteral("quietEnd"), QStringLiteral("07:00")},
        {QStringLiteral("contentLevel"), QStringLiteral("严格")},
        {QStringLiteral("showText"), false},
        {QStringLiteral("buttonSounds"), true},
        {QStringLiteral("listen"), QJsonObject{{QStringLiteral("enabled"), false},
                                               {QStringLiteral("stories"), 1},
                                               {QStringLiteral("chapters"), 4},
                                               {QStringLiteral("images"), 2}}},
    };
}

QString FakeFamilyBackend::bearerOf(const FakeRequest &request)
{
    // The prefix must match exactly, including case and the space. Its 7 characters are cut off,
    // so "Bearer abc" gives "abc"; another scheme gives an empty string.
    const QByteArray value = request.header("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7));
}

bool FakeFamilyBackend::isSignedIn(const QString &token, const QString &deviceId) const
{
    // Token and device are separate conditions. Several devices may carry the same token, so
    // removing one device refuses that device and leaves the others signed in.
    return m_validTokens.contains(token) && !m_removedDevices.contains(deviceId);
}

bool FakeFamilyBackend::isSignedIn(const FakeRequest &request) const
{
    return isSignedIn(bearerOf(request), QString::fromUtf8(request.header("X-Device-Id")));
}

bool FakeFamilyBackend::authorised(const FakeRequest &request) const
{
    return isSignedIn(request);
}

QJsonObject FakeFamilyBackend::meReply() const
{
    // An unset boundChildId is sent as an explicit null, whereas device and renewedToken below are
    // left out of the reply when unset.
    QJsonObject reply{
        {QStringLiteral("phone"), phone},
        {QStringLiteral("voiceConsent"), voiceConsent},
        {QStringLiteral("children"), children},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("boundChildId"), boundChildId ? QJsonValue(*boundChildId) : QJsonValue()},
    };
    if (device)
        reply.insert(QStringLiteral("device"), *device);
    if (renewedToken)
        reply.insert(QStringLiteral("renewedToken"), *renewedToken);
    return reply;
}

qsizetype FakeFamilyBackend::childIndex(const QString &id) const
{
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (children.at(i).toObject().value(QLatin1String("id")).toString() == id)
            return i;
    }
    return -1;
}

QString FakeFamilyBackend::newChildId() const
{
    // Counting starts after the present number of children and skips ids in use. With c1 and c3 in
    // the list, n starts at 3, c3 is taken, and the result is c4. An id whose child was deleted
    // can be given out again.
    for (qsizetype n = children.size() + 1;; ++n) {
        const QString id = QStringLiteral("c%1").arg(n);
        if (childIndex(id) < 0)
            return id;
    }
}

FakeReply FakeFamilyBackend::childNotFound()
{
    return FakeReply::error(404, QJsonObject{{QStringLiteral("code"), QStringLiteral("not_found")},
                                             {QStringLiteral("message"), QStringLiteral("没有这个孩子")}});
}

// Works as a wrapper around the handler. The handler runs first, so its changes to the family take
// effect even when the reply is held. holdPaths is looked up at each request, which lets a test
// start or stop holding after the routes are installed. It is compared with the route pattern, so
// "/children/{id}" holds the replies for all children at once.
void FakeFamilyBackend::serve(const QByteArray &method, const QString &path, FakeHandler handler)
{
    m_server.route(method, path, [this, path, handler = std::move(handler)](const FakeRequest &request) {
        const FakeReply reply = handler(request);
        return holdPaths.contains(path) ? reply.held() : reply;
    });
}

void FakeFamilyBackend::installRoutes()
{
    serve("POST", QStringLiteral("/auth/sms"), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{QStringLiteral("sent"), true}});
    });
    serve("POST", QStringLiteral("/auth/login"), [this](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        // A wrong code returns before anything changes: phone, removed devices and accepted tokens
        // stay as they were.
        if (body.value(QLatin1String("code")).toString() != smsCode) {
            return FakeReply::error(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("invalid_code")},
                                                     {QStringLiteral("message"), QStringLiteral("验证码不正确")}});
        }
        phone = body.value(QLatin1String("phone")).toString();
        // Signing in lifts an earlier removal. Both places that can carry the device id are
        // cleared, since HTTP requests are later judged by the header and live-channel frames by
        // their own deviceId field.
        m_removedDevices.remove(QString::fromUtf8(request.header("X-Device-Id")));
        m_removedDevices.remove(body.value(QLatin1String("deviceId")).toString());
        // A loginToken that is not a string is still sent, so a test can try an unusable reply,
        // but there is nothing to accept.
        if (loginToken.isString())
            m_validTokens.insert(loginToken.toString());
        return FakeReply::json(QJsonObject{{QStringLiteral("token"), loginToken}});
    });
    serve("POST", QStringLiteral("/auth/pair"), [this](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        // The empty check matters because a missing "code" also reads as an empty string and would
        // otherwise match a cleared pairCode.
        if (pairCode.isEmpty() || body.value(QLatin1String("code")).toString() != pairCode) {
            return FakeReply::error(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("invalid_code")},
                                                     {QStringLiteral("message"), QStringLiteral("绑定码无效")}});
        }
        m_removedDevices.remove(QString::fromUtf8(request.header("X-Device-Id")));
        m_removedDevices.remove(body.value(QLatin1String("deviceId")).toString());
        // The child is remembered by token, not by device, because GET /me looks it up from the
        // bearer token. If the same token is issued again for another child, the later child
        // replaces the earlier one.
        if (pairToken.isString()) {
            m_validTokens.insert(pairToken.toString());
            m_pairedChildren.insert(pairToken.toString(), pairChildId);
        }
        // The reply is built before the signal goes out, so a slot that edits the family, as by
        // clearing pairCode, cannot change this answer.
        const QJsonObject reply{{QStringLiteral("token"), pairToken}, {QStringLiteral("childId"), pairChildId}};
        emit paired(QString::fromUtf8(request.header("X-Device-Id")), body, pairChildId);
        return FakeReply::json(reply);
    });
    serve("GET", QStringLiteral("/config"), [this](const FakeRequest &) { return FakeReply::json(config); });
    serve("GET", QStringLiteral("/me"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        // The new token is accepted before the client learns of it, so its very next request can
        // use it. The old one stays accepted too until it is revoked.
        if (renewedToken)
            m_validTokens.insert(*renewedToken);
        QJsonObject reply = meReply();
        // A token from pairing overrides the family's boundChildId that meReply() has just filled
        // in; other tokens keep the family's value.
        const auto child = m_pairedChildren.constFind(bearerOf(request));
        if (child != m_pairedChildren.constEnd())
            reply.insert(QStringLiteral("boundChildId"), *child);
        return FakeReply::json(reply);
    });
    serve("POST", QStringLiteral("/devices/me"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject record = request.json().toObject();
        // The header decides the id, whatever the body says, so the record matches the id that
        // later requests are checked by. A new registration replaces the previous record.
        record.insert(QStringLiteral("id"), QString::fromUtf8(request.header("X-Device-Id")));
        record.insert(QStringLiteral("kind"), QStringLiteral("parent"));
        device = record;
        return FakeReply::json(record);
    });
    serve("GET", QStringLiteral("/parent-pin/status"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        return FakeReply::json(QJsonObject{{QStringLiteral("hasPin"), hasPin}});
    });
    serve("GET", QStringLiteral("/children/{id}/books"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        // A child without an entry, even an unknown id, gives an empty list and not a 404.
        return FakeReply::json(books.value(request.params.value(QStringLiteral("id"))));
    });
    serve("GET", QStringLiteral("/children/{id}/collectibles"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        return FakeReply::json(collectibles.value(request.params.value(QStringLiteral("id"))));
    });
    serve("POST", QStringLiteral("/children"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject record;
        const QJsonObject body = request.json().toObject();
        // Only these three keys are taken over from the body. A key the body lacks reads as
        // undefined, and inserting undefined into a QJsonObject leaves the key out.
        for (const char *key : {"nickname", "ageBucket", "avatar"})
            record.insert(QLatin1String(key), body.value(QLatin1String(key)));
        // The id is chosen before the record joins the list, so the first child of an empty family
        // becomes c1.
        record.insert(QStringLiteral("id"), newChildId());
        children.append(record);
        return FakeReply::json(record);
    });
    serve("PATCH", QStringLiteral("/children/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const qsizetype at = childIndex(request.params.value(QStringLiteral("id")));
        if (at < 0)
            return childNotFound();
        QJsonObject record = children.at(at).toObject();
        const QJsonObject change = request.json().toObject();
        // Keys that were not sent must be skipped: inserting their undefined value would remove
        // the stored one. An explicit null does count as sent and is stored.
        for (const char *key : {"nickname", "ageBucket", "avatar"}) {
            if (change.contains(QLatin1String(key)))
                record.insert(QLatin1String(key), change.value(QLatin1String(key)));
        }
        // record is a copy of the array's element, so the change takes effect only once it is
        // written back.
        children.replace(at, record);
        return FakeReply::json(record);
    });
    serve("DELETE", QStringLiteral("/children/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString id = request.params.value(QStringLiteral("id"));
        const qsizetype at = childIndex(id);
        if (at < 0)
            return childNotFound();
        children.removeAt(at);
        // The child's books and collectibles go with it, so a later child that is given the same
        // id does not inherit them.
        books.remove(id);
        collectibles.remove(id);
        return FakeReply::empty();
    });
    serve("POST", QStringLiteral("/account/close"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        // This request was checked before the tokens are cleared, so it still gets its answer;
        // later ones get a 401 until a new sign-in. The family's data itself is kept.
        closed = true;
        m_validTokens.clear();
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    serve("GET", QStringLiteral("/account/export"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonArray allBooks;
        // Joins the lists of all children into one, in the order of the child ids, without saying
        // which child a book belongs to.
        for (const QJsonArray &list : std::as_const(books)) {
            for (const QJsonValue &book : list)
                allBooks.append(book);
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("phone"), phone},
                                           {QStringLiteral("children"), children},
                                           {QStringLiteral("books"), allBooks}});
    });
}
