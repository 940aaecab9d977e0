// Sign-in, the token and its renewal, the full refresh, sign-out and the account.
#include "base/log.h"
#include "data/app_state.h"

#include "base/detached_task.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/server_lists.h"
#include "platform/platform.h"
#include "platform/preferences_store.h"

#include <QDebug>
#include <QJsonArray>

#include <coroutine>

// One link of the chain of token writes. A write waits until the link before
// it is done, whether that write succeeded or not.
struct TokenWriteLink
{
    bool done = false;
    std::coroutine_handle<> next;  // the write waiting for this one

    void finish()
    {
        done = true;
        if (auto waiting = std::exchange(next, {}))
            waiting.resume();
    }
};

namespace {

struct AfterLink
{
    std::shared_ptr<TokenWriteLink> link;
    bool await_ready() const noexcept { return !link || link->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { link->next = handle; }
    void await_resume() const noexcept {}
};

// A usable token: a non-empty text.
std::optional<QString> tokenOf(const QJsonValue &reply)
{
    const QJsonValue token = reply.toObject().value(QLatin1String("token"));
    if (!token.isString() || token.toString().isEmpty())
        return std::nullopt;
    return token.toString();
}

// A sign-in the server answered without a token is a failed sign-in: nothing
// is stored and the Api keeps its token.
ApiError noTokenError()
{
    return ApiError(502, ApiError::kFailedMessage, QStringLiteral("no_token"));
}

// The account's settings as GET /me gives them; every key required.
ParentSettings settingsFromApi(const QJsonObject &object)
{
    const JsonReader r(object, "settings");
    ParentSettings settings;
    settings.limit = r.requiredInt("dailyLimitMinutes");
    if (!r.value("quietEnabled").isBool())
        r.fail("quietEnabled", "bool");
    settings.quiet = r.value("quietEnabled").toBool();
    settings.qs = r.requiredString("quietStart");
    settings.qe = r.requiredString("quietEnd");
    settings.level = r.requiredString("contentLevel");
    if (!r.value("showText").isBool())
        r.fail("showText", "bool");
    settings.text = r.value("showText").toBool();
    if (!r.value("buttonSounds").isBool())
        r.fail("buttonSounds", "bool");
    settings.sound = r.value("buttonSounds").toBool();
    settings.listen = ListenSettings::fromJson(r.value("listen"));
    return settings;
}

// Request bodies are built outside the co_await expressions: GCC 12 does not
// compile a braced list inside one.
QJsonObject smsBody(const QString &phone)
{
    return QJsonObject{{QStringLiteral("phone"), phone}};
}

QJsonObject loginBody(const QString &phone, const QString &code, const QString &deviceId)
{
    return QJsonObject{
        {QStringLiteral("phone"), phone},
        {QStringLiteral("code"), code},
        {QStringLiteral("termsAccepted"), true},
        {QStringLiteral("voiceConsent"), true},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("deviceName"), AppState::defaultDeviceName()},
        {QStringLiteral("platform"), Api::platform()},
        {QStringLiteral("appVersion"), Api::kAppVersion},
    };
}

QJsonObject pairBody(const QString &code, const QString &deviceId)
{
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("name"), AppState::defaultDeviceName()},
        {QStringLiteral("platform"), Api::platform()},
        {QStringLiteral("appVersion"), Api::kAppVersion},
    };
}

QJsonObject deviceBody()
{
    return QJsonObject{
        {QStringLiteral("name"), AppState::defaultDeviceName()},
        {QStringLiteral("platform"), Api::platform()},
        {QStringLiteral("appVersion"), Api::kAppVersion},
    };
}

std::optional<QString> appStateSigninOptionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool isMock(const QJsonObject &config)
{
    return config.value(QLatin1String("aiProvider")) == QJsonValue(QStringLiteral("mock"));
}

QJsonObject exportOf(const QList<Child> &children, const QList<BookPtr> &books)
{
    QJsonArray childList;
    for (const Child &child : children)
        childList.append(child.toJson());
    QJsonArray bookList;
    for (const BookPtr &book : books) {
        if (book)
            bookList.append(book->toJson());
    }
    return QJsonObject{{QStringLiteral("children"), childList}, {QStringLiteral("books"), bookList}};
}

const QString kGuardianScope = QStringLiteral("guardian");
const QString kPairDemoMessage = QStringLiteral("演示模式不需要绑定");

}  // namespace

// ---------------------------------------------------------------------------
// Token writes

QCoro::Task<> AppState::storeToken(std::optional<QString> token, std::optional<QString> replaces)
{
    // Joins the chain now, so calls run in the order they were made.
    auto previous = m_tokenWrites;
    auto mine = std::make_shared<TokenWriteLink>();
    m_tokenWrites = mine;
    QPointer<AppState> self(this);
    AfterLink afterPrevious{previous};
    co_await afterPrevious;
    std::exception_ptr failure;
    if (self) {
        try {
            co_await storeTokenNow(std::move(token), std::move(replaces));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The next write starts whether this one succeeded or not.
    mine->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppState::storeTokenNow(std::optional<QString> token, std::optional<QString> replaces)
{
    QPointer<AppState> self(this);
    // A renewal whose token was replaced meanwhile (sign-out, another sign-in)
    // is stale.
    if (replaces && !tokenIs(replaces))
        co_return;
    if (!token) {
        co_await m_tokenStore.clear();
        co_return;
    }
    co_await m_tokenStore.write(*token);
    if (!self)
        co_return;
    if (replaces && tokenIs(replaces)) {
        m_api->setToken(token);
        setSyncToken(*token);
    }
}

QCoro::Task<> AppState::storeSignInToken(QString token)
{
    QPointer<AppState> self(this);
    try {
        co_await storeToken(token);
    } catch (...) {
        // A token that is not kept would be lost at the next start: the
        // sign-in has failed, and the client does not go on with it.
        if (self && m_api && tokenIs(token))
            m_api->setToken(std::nullopt);
        throw;
    }
}

QCoro::Task<> AppState::acceptRenewal(QJsonValue reply, std::optional<QString> token)
{
    if (!reply.isObject() || !token)
        co_return;
    const QJsonValue renewed = reply.toObject().value(QLatin1String("renewedToken"));
    if (!renewed.isString() || renewed.toString().isEmpty())
        co_return;
    try {
        co_await storeToken(renewed.toString(), token);
    } catch (const std::exception &) {
        // The old token stays in use; the next resume tries again.
    }
}

QCoro::Task<> AppState::checkLoginOnResume()
{
    if (!m_api || !m_api->token())
        co_return;
    const QString token = *m_api->token();
    const auto expiry = TokenStore::expiryOf(token, kGuardianScope);
    if (!expiry)
        co_return;
    const qint64 now = Clock::instance().nowMs() / 1000;
    if (*expiry - now > kRenewWithinSeconds)
        co_return;
    QPointer<AppState> self(this);
    bool unauthorised = false;
    try {
        const QJsonValue reply = co_await m_api->me();
        if (!self)
            co_return;
        co_await acceptRenewal(reply, token);
    } catch (const ApiError &error) {
        unauthorised = error.status() == 401;
    } catch (const std::exception &) {
    }
    if (self && unauthorised && tokenIs(token))
        co_await signedOutAutomatically();
}

// ---------------------------------------------------------------------------
// Sign-in

QCoro::Task<> AppState::requestSms(QString phone)
{
    if (!m_api)
        co_return;
    co_await m_api->authSms(smsBody(phone));
}

QCoro::Task<> AppState::login(QString phone)
{
    m_signOutNotice.reset();
    m_phone = phone;
    m_terms = true;
    m_voice = true;
    m_consentAt = Clock::instance().now();
    changed();
    co_return;
}

QCoro::Task<> AppState::loginWithCode(QString phone, QString code)
{
    if (!m_api) {
        co_await login(phone);
        co_return;
    }
    QPointer<AppState> self(this);
    const QJsonValue reply = co_await m_api->authLogin(loginBody(phone, code, m_deviceId));
    const auto token = tokenOf(reply);
    if (!token)
        throw noTokenError();
    if (!self || !m_api)
        co_return;
    m_api->setToken(token);
    co_await storeSignInToken(*token);
    if (!self)
        co_return;
    m_signOutNotice.reset();
    m_phone = phone;
    m_terms = true;
    m_voice = true;
    m_consentAt = Clock::instance().now();
    co_await refreshAll();
}

QCoro::Task<> AppState::pairWithCode(QString code)
{
    if (!m_api)
        throw ApiError(400, kPairDemoMessage);
    QPointer<AppState> self(this);
    const QJsonValue reply = co_await m_api->authPair(pairBody(code, m_deviceId));
    const auto token = tokenOf(reply);
    if (!token)
        throw noTokenError();
    if (!self || !m_api)
        co_return;
    const std::optional<QString> childId = appStateSigninOptionalText(reply.toObject().value(QLatin1String("childId")));
    m_api->setToken(token);
    co_await storeSignInToken(*token);
    if (!self)
        co_return;
    m_signOutNotice.reset();
    m_phone = kChildDevicePhone;
    m_terms = true;
    m_voice = true;
    m_intro = true;
    m_boundChildId = childId;
    m_activeChildId = m_boundChildId;
    co_await refreshAll();
}

// ---------------------------------------------------------------------------
// Full refresh

QCoro::Task<> AppState::refreshAll()
{
    if (!m_api)
        co_return;
    QPointer<AppState> self(this);

    try {
        const QJsonValue config = co_await m_api->config();
        if (!self)
            co_return;
        if (config.isObject()) {
            m_serverConfig = config.toObject();
            m_config = m_config.merge(m_serverConfig);
            applyVoicePreference(isMock(m_serverConfig));
        }
    } catch (const ApiError &error) {
        // The server could not be reached (or did not answer in time): the
        // next requests would only wait as long again, one after the other.
        if (error.status() == 0)
            throw;
    }
    if (!self || !m_api)
        co_return;

    try {
        co_await refreshPinStatus();
    } catch (const ApiError &) {
    }
    if (!self || !m_api)
        co_return;

    const std::optional<QString> token = m_api->token();
    const QJsonValue me = co_await m_api->me();
    if (!self || !tokenIs(token))
        co_return;
    if (!me.isObject())
        throw ApiError::badReply();
    const QJsonObject reply = me.toObject();

    // Read every record before anything changes: a reply of the wrong shape
    // leaves the state as it was.
    QList<Child> children;
    ParentSettings settings;
    std::optional<QString> boundChildId;
    try {
        const JsonReader r(reply, "me");
        boundChildId = r.optionalString("boundChildId");
        QList<QJsonObject> records;
        for (const QJsonValue &entry : r.requiredArray("children")) {
            if (!entry.isObject())
                throw JsonReadError(QLatin1String("child: not an object"));
            records << entry.toObject();
        }
        // A child listed twice is one child (children carry no time: the
        // later entry counts, at the first one's place).
        for (const QJsonObject &record : newestById(records, QLatin1String("updatedAt")))
            children << childFromApi(record);
        const auto settingsObject = r.optionalObject("settings");
        if (!settingsObject)
            r.fail("settings", "object");
        settings = settingsFromApi(*settingsObject);
    } catch (const JsonReadError &error) {
        qCDebug(lcData).noquote() << "state refresh failed:" << error.what();
        throw ApiError::badReply();
    }

    detachedTask(acceptRenewal(reply, token), "accepting a renewed token");

    if (!m_phone)
        m_phone = kRemotePhone;
    m_boundChildId = boundChildId;

    const QJsonValue device = reply.value(QLatin1String("device"));
    m_device = device.isObject() ? std::optional<QJsonObject>(device.toObject()) : std::nullopt;
    if (!m_device) {
        try {
            const QJsonValue registered = co_await m_api->registerDevice(deviceBody());
            if (!self)
                co_return;
            if (registered.isObject())
                m_device = registered.toObject();
        } catch (const ApiError &) {
        }
        // Signed out while the device was registered: the account's data must
        // not come back.
        if (!self || !tokenIs(token))
            co_return;
    }

    startSync();

    m_terms = true;
    m_voice = reply.value(QLatin1String("voiceConsent")) == QJsonValue(true);
    m_intro = true;
    m_children = children;
    const bool activeKnown = std::any_of(m_children.cbegin(), m_children.cend(), [this](const Child &child) {
        return m_activeChildId && child.id == *m_activeChildId;
    });
    if (!activeKnown)
        m_activeChildId = m_children.isEmpty() ? std::nullopt : std::optional<QString>(m_children.first().id);
    m_settings = settings;
    settingsAccepted();
    m_online = true;
    // Drafts put aside by an automatic sign-out of this family come back
    // before the books are merged, so that the merge keeps their changes.
    const bool restored = restoreKeptDrafts();

    co_await refreshBooks();
    if (self && restored) {
        // Drafts of the other children synchronise now too.
        retryDraftSync();
        changed();
    }
}

// ---------------------------------------------------------------------------
// Sign-out and the account

QCoro::Task<> AppState::signedOut()
{
    QPointer<AppState> self(this);
    m_startupRetry.cancel();
    m_reverifiedUntil.reset();
    m_reverifyTimer.cancel();
    resetDraftSync();
    stopSync();
    m_listenSession.reset();
    m_boundChildId.reset();
    m_device.reset();
    if (m_api) {
        m_api->setToken(std::nullopt);
        m_api->setParentSession(std::nullopt);
    }
    try {
        co_await storeToken(std::nullopt);
    } catch (const std::exception &) {
        // Clearing never fails; the chain swallowed anything else.
    }
    if (!self)
        co_return;
    m_phone.reset();
    m_terms = false;
    m_voice = false;
    m_children.clear();
    m_books.clear();
    changed();
}

const QString AppState::kSessionExpiredNotice = QStringLiteral("登录已过期，请重新登录");
const QString AppState::kSignedOutRemotelyNotice = QStringLiteral("这台设备已在家长那边退出登录，请重新登录");

void AppState::sessionRefused(const QString &token)
{
    // Several requests may be refused at once: the first signs out, and the
    // token then is no longer this device's.
    if (!signedIn() || !tokenIs(token))
        return;
    detachedTask(signedOutAutomatically(), "signing out after a refused sign-in");
}

QCoro::Task<> AppState::signedOutAutomatically(QString reason)
{
    keepUnsyncedDrafts();
    // Set before the sign-out notifies: the sign-in page it leads to says why.
    m_signOutNotice = std::move(reason);
    co_await signedOut();
}

namespace {

const QLatin1String kKeptBooksKey("books");
const QLatin1String kKeptConflictsKey("conflicts");

}  // namespace

void AppState::keepUnsyncedDrafts()
{
    QJsonArray books = m_keptDrafts.value(kKeptBooksKey).toArray();
    for (const BookPtr &book : std::as_const(m_books)) {
        if (!book || book->life != BookLifecycle::draft || !book->draftSyncDirty)
            continue;
        // A later sign-out keeps the newer version of the same draft.
        for (qsizetype i = books.size() - 1; i >= 0; --i) {
            if (books.at(i).toObject().value(QLatin1String("id")).toString() == book->id)
                books.removeAt(i);
        }
        books.append(book->toJson());
    }
    QJsonObject conflicts = m_keptDrafts.value(kKeptConflictsKey).toObject();
    const QJsonObject current = draftSync().savedConflicts();
    for (auto it = current.begin(); it != current.end(); ++it)
        conflicts.insert(it.key(), it.value());
    m_keptDrafts = {};
    if (!books.isEmpty())
        m_keptDrafts.insert(kKeptBooksKey, books);
    if (!conflicts.isEmpty())
        m_keptDrafts.insert(kKeptConflictsKey, conflicts);
}

bool AppState::restoreKeptDrafts()
{
    if (m_keptDrafts.isEmpty())
        return false;
    QSet<QString> family;
    for (const Child &child : std::as_const(m_children))
        family.insert(child.id);
    const auto ownChild = [&family](const QJsonValue &form) {
        return family.contains(form.toObject().value(QLatin1String("child")).toString());
    };

    bool restored = false;
    QJsonArray stillKept;
    for (const QJsonValue &form : m_keptDrafts.value(kKeptBooksKey).toArray()) {
        if (!ownChild(form)) {
            stillKept.append(form);
            continue;
        }
        try {
            BookPtr book = Book::fromJson(form.toObject());
            if (!bookById(book->id)) {
                m_books.append(book);
                restored = true;
            }
        } catch (const std::exception &error) {
            qCDebug(lcData).noquote() << "kept draft unreadable:" << error.what();
            stillKept.append(form);
        }
    }
    QJsonObject conflictsKept;
    QJsonObject conflictsBack;
    const QJsonObject conflicts = m_keptDrafts.value(kKeptConflictsKey).toObject();
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it)
        (ownChild(it.value()) ? conflictsBack : conflictsKept).insert(it.key(), it.value());
    if (!conflictsBack.isEmpty()) {
        draftSync().adoptConflicts(conflictsBack);
        restored = true;
    }

    m_keptDrafts = {};
    if (!stillKept.isEmpty())
        m_keptDrafts.insert(kKeptBooksKey, stillKept);
    if (!conflictsKept.isEmpty())
        m_keptDrafts.insert(kKeptConflictsKey, conflictsKept);
    return restored;
}

QCoro::Task<> AppState::closeAccount()
{
    QPointer<AppState> self(this);
    if (m_api)
        co_await m_api->closeAccount(QJsonObject());
    if (!self)
        co_return;
    for (const Child &child : std::as_const(m_children))
        m_storyThemes.remove(child.id);
    co_await signedOut();
    if (!self)
        co_return;
    m_signOutNotice.reset();
    // The family's data is gone from the server: nothing of it may be written
    // back by a later save, so the whole state (but the device id) starts over.
    resetToInitial();
    m_savePending = false;
    if (m_prefs) {
        try {
            m_prefs->remove(kStateKey);
            m_prefs->remove(kStateBackupKey);
        } catch (const std::exception &error) {
            qCDebug(lcData).noquote() << "state remove failed:" << error.what();
            // Overwrite what could not be removed with the empty state.
            flushSave();
        }
    }
    notifyListeners();
}

QCoro::Task<QJsonObject> AppState::exportData()
{
    if (m_api) {
        const QJsonValue reply = co_await m_api->exportAccount();
        if (!reply.isObject())
            throw ApiError::badReply();
        co_return reply.toObject();
    }
    co_return exportOf(m_children, m_books);
}

void AppState::grantReverification()
{
    m_reverifiedUntil = Clock::instance().now().addSecs(kReverifySeconds);
    m_reverifyTimer = Clock::instance().singleShot(kReverifySeconds * 1000, this, [this] {
        m_reverifiedUntil.reset();
        notifyListeners();
    });
    notifyListeners();
}

bool AppState::reverified() const
{
    return m_reverifiedUntil && Clock::instance().now() < *m_reverifiedUntil && parentAccess();
}

bool AppState::takeReverification()
{
    const bool good = reverified();
    m_reverifiedUntil.reset();
    m_reverifyTimer.cancel();
    return good;
}
