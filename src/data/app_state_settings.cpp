// Devices, sharing, reports, settings and listen sessions.
#include "data/app_state.h"

#include "base/json_reader.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/server_lists.h"

#include <QDebug>
#include <QJsonArray>
#include <QUrl>

namespace {

// The entries of a server list that are objects, each as its own map.
QList<QJsonObject> objectsOf(const QJsonValue &reply, const char *what)
{
    // A reply of the wrong kind is an error, but a wrong entry inside a list is only dropped: a
    // list of one object, a number and a null gives one record.
    if (!reply.isArray())
        throw JsonReadError(QStringLiteral("%1: not a list").arg(QLatin1String(what)));
    QList<QJsonObject> records;
    for (const QJsonValue &entry : reply.toArray()) {
        if (entry.isObject())
            records << entry.toObject();
    }
    return records;
}

QJsonValue textOrNull(const std::optional<QString> &text)
{
    // The key is sent with an explicit JSON null, which is not the same as leaving it out as
    // deviceUpdateBody() does for an absent name or kind.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Request bodies, records and fixed errors are made outside the coroutines:
// GCC 12 does not compile a braced list inside a co_await expression.
QJsonObject demoDeviceRecord(const QString &deviceId, int todaySeconds)
{
    return QJsonObject{
        {QStringLiteral("id"), deviceId},
        {QStringLiteral("kind"), QStringLiteral("parent")},
        {QStringLiteral("childId"), QJsonValue::Null},
        {QStringLiteral("name"), AppState::defaultDeviceName()},
        {QStringLiteral("platform"), Api::platform()},
        {QStringLiteral("online"), true},
        {QStringLiteral("state"), QJsonObject{{QStringLiteral("activity"), QStringLiteral("parent")}}},
        {QStringLiteral("todaySeconds"), todaySeconds},
        {QStringLiteral("isThisDevice"), true},
    };
}

QJsonObject deviceUpdateBody(const std::optional<QString> &name, const std::optional<QString> &kind,
                             const std::optional<QString> &childId)
{
    // Only what the caller gave goes into the body, so an absent value is not sent as a change.
    // The child id travels only with the kind "child", as null if there is none: kind "parent"
    // with child "c1" gives just the kind.
    QJsonObject body;
    if (name)
        body.insert(QStringLiteral("name"), *name);
    if (kind)
        body.insert(QStringLiteral("kind"), *kind);
    if (kind && *kind == QLatin1String("child"))
        body.insert(QStringLiteral("childId"), textOrNull(childId));
    return body;
}

QJsonObject restCommandBody()
{
    return QJsonObject{{QStringLiteral("command"), QStringLiteral("rest")}};
}

QJsonObject childBody(const QString &childId)
{
    return QJsonObject{{QStringLiteral("childId"), childId}};
}

QJsonObject hideNameBody(bool hideName)
{
    return QJsonObject{{QStringLiteral("hideName"), hideName}};
}

QJsonObject reportBody(const QString &kind, const QString &text, const std::optional<QString> &bookId)
{
    return QJsonObject{{QStringLiteral("kind"), kind},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("bookId"), textOrNull(bookId)}};
}

QJsonObject settingsBody(const ParentSettings &settings)
{
    // The whole set is sent each time, so a save that follows a failed one needs no record of what
    // was missed. The keys are those settingsFromApi() reads back at a refresh; both must change
    // together.
    const ListenSettings &listen = settings.listen;
    return QJsonObject{
        {QStringLiteral("dailyLimitMinutes"), settings.limit},
        {QStringLiteral("quietEnabled"), settings.quiet},
        {QStringLiteral("quietStart"), settings.qs},
        {QStringLiteral("quietEnd"), settings.qe},
        {QStringLiteral("contentLevel"), settings.level},
        {QStringLiteral("showText"), settings.text},
        {QStringLiteral("buttonSounds"), settings.sound},
        {QStringLiteral("listen"), QJsonObject{{QStringLiteral("enabled"), listen.enabled},
                                               {QStringLiteral("stories"), listen.stories},
                                               {QStringLiteral("chapters"), listen.chapters},
                                               {QStringLiteral("images"), listen.images}}},
    };
}

QJsonObject listenBody(const QString &childId, const StoryTheme &theme)
{
    return QJsonObject{{QStringLiteral("childId"), childId}, {QStringLiteral("partnerTheme"), theme.name()}};
}

AppState::PairCode pairCodeOf(const QJsonValue &reply)
{
    // A reply that is no object becomes an empty one here, so it fails at the first required key
    // like any incomplete reply.
    const JsonReader r(reply.toObject(), "pair code");
    return AppState::PairCode{r.requiredString("code"), r.requiredDateTime("expiresAt")};
}

// A share link the parent may copy and pass on: an http or https address only.
bool isShareAddress(const QString &url)
{
    // QUrl gives the scheme in lower case, so capitals in the address make no difference. A
    // relative path fails for its missing scheme, and a scheme without a host fails the last test.
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    return address.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
           && !address.host().isEmpty();
}

QString shareUrlOf(const QJsonValue &reply)
{
    const QString url = JsonReader(reply.toObject(), "share").requiredString("url");
    // listShares() drops an entry with such an address, but here it is the only result, so the
    // caller gets an error it can show.
    if (!isShareAddress(url))
        throw ApiError(502, QStringLiteral("分享链接生成失败，请稍后再试"));
    return url;
}

ApiError demoPairingRefused()
{
    return ApiError(400, QStringLiteral("演示模式不能绑定设备，请连接服务端"));
}

ApiError demoSharingRefused()
{
    return ApiError(0, QStringLiteral("演示模式不能生成分享链接"));
}

ApiError listeningNeedsNetwork()
{
    // Status 0 is also what refreshAll() takes as a server that could not be reached.
    return ApiError(0, QStringLiteral("听故事需要联网"));
}

ApiError listeningNotNow()
{
    return ApiError(403, QStringLiteral("现在还不能听故事"));
}

// Fire-and-forget requests end here: their failures are of no interest.
QCoro::Task<> ignoreFailure(QCoro::Task<QJsonValue> request)
{
    // The request is taken by value, so it lives in this coroutine's frame after the caller has
    // returned. Everything is caught because nobody awaits the result.
    try {
        co_await std::move(request);
    } catch (...) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Devices and pairing

QCoro::Task<QList<QJsonObject>> AppState::listDevices()
{
    // Without a server this device is the only entry, with the listening time of the active child,
    // or of no child if none is active.
    if (!m_api) {
        const Child *child = activeChild();
        const Usage &usage = usageOf(child ? std::optional<QString>(child->id) : std::nullopt);
        QList<QJsonObject> records;
        records << demoDeviceRecord(m_deviceId, usage.dsec);
        co_return records;
    }
    const QJsonValue reply = co_await m_api->parentDevices(today());
    // A device listed twice is shown once, judged by the time it was last seen. A reply that is
    // not a list throws to the caller.
    co_return newestById(objectsOf(reply, "devices"), QLatin1String("lastSeenAt"));
}

QCoro::Task<> AppState::updateDevice(QString id, std::optional<QString> name, std::optional<QString> kind,
                                     std::optional<QString> childId)
{
    if (!m_api)
        co_return;
    const QJsonObject body = deviceUpdateBody(name, kind, childId);
    // The state may be destroyed while the request is under way. After the await no member may be
    // touched until this pointer has been checked.
    QPointer<AppState> self(this);
    co_await m_api->updateDevice(id, body);
    if (!self)
        co_return;
    // Raised before the listeners run, so they already see the new number. A failed request throws
    // above and leaves the revision as it was.
    ++m_devicesRevision;
    notifyListeners();
}

QCoro::Task<bool> AppState::deviceCommand(QString id)
{
    if (!m_api)
        co_return false;
    const QJsonValue reply = co_await m_api->deviceCommand(id, restCommandBody());
    // Only a real boolean true counts: a missing key, a 1 or the text "true" all give false.
    co_return reply.toObject().value(QLatin1String("sent")) == QJsonValue(true);
}

QCoro::Task<> AppState::removeDevice(QString id)
{
    QPointer<AppState> self(this);
    // Unlike updateDevice(), the call goes on without an Api, so the revision still rises and the
    // listeners are told.
    if (m_api)
        co_await m_api->deleteDevice(id);
    if (!self)
        co_return;
    ++m_devicesRevision;
    notifyListeners();
}

QCoro::Task<AppState::PairCode> AppState::createPairCode(QString childId)
{
    // Inside a coroutine this reaches the caller when the task is awaited, not at the call itself.
    if (!m_api)
        throw demoPairingRefused();
    const QJsonValue reply = co_await m_api->createPairCode(childBody(childId));
    co_return pairCodeOf(reply);
}

void AppState::reportActivity(const QString &activity, const std::optional<QString> &detail)
{
    // Returns before the key is remembered, so an activity met while signed out is still reported
    // once there is a token.
    if (!m_api || !m_api->token())
        return;
    const Child *child = activeChild();
    const std::optional<QString> childId = child ? std::optional<QString>(child->id) : std::nullopt;
    const QString null = QStringLiteral("null");
    // Activity "parent" without child or detail gives "parent|null|null". The word stands in only
    // for this comparison; the body carries real JSON nulls.
    const QString key = activity + QLatin1Char('|') + childId.value_or(null) + QLatin1Char('|') + detail.value_or(null);
    if (m_lastActivityKey == key)
        return;
    // Remembered before the request is sent, so the same activity arriving while it is under way
    // is not sent twice.
    m_lastActivityKey = key;
    // A report that fails is not repeated until the activity changes or the
    // live channel says hello again.
    const QJsonObject body{{QStringLiteral("activity"), activity},
                           {QStringLiteral("childId"), textOrNull(childId)},
                           {QStringLiteral("detail"), textOrNull(detail)}};
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    ignoreFailure(m_api->reportDeviceState(body));
}

// ---------------------------------------------------------------------------
// Sharing and reports

QCoro::Task<QList<ShareItem>> AppState::listShares(QString bookId)
{
    if (!m_api)
        co_return QList<ShareItem>();
    const QJsonValue reply = co_await m_api->bookShares(bookId);
    QList<ShareItem> items;
    // One entry that cannot be read, or whose address is not a web link, is
    // left out; the others are still listed.
    for (const QJsonObject &record : newestById(objectsOf(reply, "shares"), QLatin1String("createdAt"))) {
        // Covers a single entry only. A reply that is no list already throws in the loop header
        // and reaches the caller.
        try {
            ShareItem item = ShareItem::fromApi(record);
            if (isShareAddress(item.url))
                items << std::move(item);
        } catch (const JsonReadError &) {
        }
    }
    co_return items;
}

QCoro::Task<QString> AppState::createShare(QString bookId, bool hideName)
{
    if (!m_api)
        throw demoSharingRefused();
    const QJsonValue reply = co_await m_api->createShare(bookId, hideNameBody(hideName));
    co_return shareUrlOf(reply);
}

QCoro::Task<> AppState::revokeShare(QString shareId)
{
    if (!m_api)
        co_return;
    co_await m_api->revokeShare(shareId);
}

QCoro::Task<QList<QJsonObject>> AppState::myReports()
{
    if (!m_api)
        co_return QList<QJsonObject>();
    const QJsonValue reply = co_await m_api->reports();
    // Passed on in the server's order and without merging entries of the same id, unlike devices
    // and shares.
    co_return objectsOf(reply, "reports");
}

QCoro::Task<> AppState::sendReport(QString kind, QString text, std::optional<QString> bookId)
{
    if (!m_api)
        co_return;
    co_await m_api->sendReport(reportBody(kind, text, bookId));
}

// ---------------------------------------------------------------------------
// Settings

void AppState::settingsAccepted()
{
    // Marks the current settings as agreed. refreshAll() calls this right after taking over the
    // server's settings, and saveSettings() when there is no server to ask.
    m_acceptedSettings = m_settings;
}

QCoro::Task<> AppState::saveSettings()
{
    if (!m_api) {
        settingsAccepted();
        changed();
        co_return;
    }
    // A copy, because the parent may go on changing m_settings while the request is under way.
    const ParentSettings sent = m_settings;
    const QJsonObject body = settingsBody(sent);
    QPointer<AppState> self(this);
    // A failed save changes nothing back: the parent's choice stays as made
    // (an answer that never came may well have been kept by the server), the
    // error is told, and the next save sends it again. Only a save that lands
    // is stored.
    co_await m_api->saveSettings(body);
    if (!self)
        co_return;
    // Takes what was sent, not m_settings: if a limit of 30 was sent and the parent has since
    // chosen 45, the accepted limit is 30 and 45 waits for its own save.
    m_acceptedSettings = sent;
    changed();
}

// ---------------------------------------------------------------------------
// Theme, art style and music

StoryTheme AppState::storyTheme() const
{
    const Child *child = activeChild();
    if (!child)
        return StoryTheme::bedtime;
    // Bedtime is the default and has no entry of its own: setStoryTheme() removes the entry when
    // it is chosen, and the lookup here falls back to it.
    return m_storyThemes.value(child->id, StoryTheme::bedtime);
}

QCoro::Task<> AppState::setStoryTheme(StoryTheme theme)
{
    const Child *child = activeChild();
    if (!child || theme == storyTheme())
        co_return;
    if (theme == StoryTheme::bedtime)
        m_storyThemes.remove(child->id);
    else
        m_storyThemes.insert(child->id, theme);
    // Listeners are told before the save, so the new theme shows without waiting for it. Nothing
    // of this object is used after the await, which is why no guard is needed.
    notifyListeners();
    co_await save();
}

QCoro::Task<> AppState::setArtStyle(ArtStyle style)
{
    if (style == m_artStyle)
        co_return;
    m_artStyle = style;
    notifyListeners();
    co_await save();
}

QCoro::Task<> AppState::setBgmEnabled(bool enabled)
{
    if (enabled == m_bgmEnabled)
        co_return;
    // Set before the music is switched, so a second call with the same value returns at once
    // instead of switching again.
    m_bgmEnabled = enabled;
    QPointer<AppState> self(this);
    auto switching = switchMusic();
    co_await std::move(switching);
    if (!self)
        co_return;
    // Told only after the switch has finished, while a new theme or art style is announced
    // straight away.
    notifyListeners();
    co_await save();
}

// ---------------------------------------------------------------------------
// Listening and progress

QCoro::Task<ListenSession> AppState::openListenSession()
{
    // Tested first, so without a server or an active child the error speaks of the network even if
    // listening is switched off as well. The id is dereferenced below and relies on this test.
    if (!m_api || !m_activeChildId)
        throw listeningNeedsNetwork();
    if (!m_settings.listen.enabled || limitReached())
        throw listeningNotNow();
    QPointer<AppState> self(this);
    const QJsonObject body = listenBody(*m_activeChildId, storyTheme());
    const QJsonValue reply = co_await m_api->openListenSession(body);
    // Read before anything is stored: a reply of the wrong shape throws and leaves m_listenSession
    // as it was.
    const ListenSession session = ListenSession::fromApi(reply.toObject());
    // The caller gets the session even if this state is gone, and can still work with its id.
    if (self)
        m_listenSession = session;
    co_return session;
}

QCoro::Task<> AppState::closeListenSession(ListenSession session, bool clear)
{
    // Only the session being closed is forgotten: closing "a" after "b" has been opened leaves "b"
    // in place.
    if (clear && m_listenSession && m_listenSession->id == session.id)
        m_listenSession.reset();
    if (!m_api)
        co_return;
    // Only an ApiError is swallowed; any other exception still reaches the caller.
    try {
        co_await m_api->stopListenSession(session.id);
    } catch (const ApiError &) {
        // The server ends a session nobody listens to on its own.
    }
}

QCoro::Task<std::optional<QJsonObject>> AppState::progress()
{
    const Child *child = activeChild();
    if (!m_api || !child)
        co_return std::nullopt;
    const QJsonValue reply = co_await m_api->childProgress(child->id, today());
    // A reply that is no object comes back as an empty object; nullopt is kept for having no
    // server or no active child.
    co_return reply.toObject();
}
