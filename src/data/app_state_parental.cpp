// Parental controls: the usage clock, time limits, quiet hours, parent access and the PIN.
#include "base/log.h"
#include "data/app_state.h"

#include "base/json_reader.h"
#include "data/api.h"
#include "data/api_error.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

const QString AppState::kPinSalt = QStringLiteral("morvatle-kex:");

namespace {

const QString kNoChildKey = QStringLiteral("-");

// Words whose first use the parent overview shows, in the order they are listed.
const std::array<QString, 8> kTrackedWords{
    QStringLiteral("长长的"), QStringLiteral("一架"), QStringLiteral("月光"), QStringLiteral("梯子"),
    QStringLiteral("星星"),   QStringLiteral("森林"), QStringLiteral("小船"), QStringLiteral("音乐会"),
};

const std::array<QLatin1String, 14> kWeakPins{
    QLatin1String("0000"), QLatin1String("1111"), QLatin1String("2222"), QLatin1String("3333"), QLatin1String("4444"),
    QLatin1String("5555"), QLatin1String("6666"), QLatin1String("7777"), QLatin1String("8888"), QLatin1String("9999"),
    QLatin1String("1234"), QLatin1String("4321"), QLatin1String("0123"), QLatin1String("9876"),
};

// Whole-input matches: "1234\n" is no PIN (a plain "^...$" pattern lets a
// final newline through).
const QRegularExpression &pinPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
    return pattern;
}

const QRegularExpression &resetCodePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4,6}")));
    return pattern;
}

// "HH:MM" as minutes after midnight; none for anything else.
std::optional<int> minutesOfDay(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = parts.at(0).trimmed().toInt(&hoursOk);
    const int minutes = parts.at(1).trimmed().toInt(&minutesOk);
    if (!hoursOk || !minutesOk || hours < 0 || hours > 24 || minutes < 0 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

}  // namespace

// A whole number from a server value (a number, or numeric text), rounded
// down; none for anything else or outside the range of int.
std::optional<int> AppState::wholeNumber(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    number = std::floor(number);
    if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(number);
}

namespace {

QJsonObject detailOf(const ApiError &error)
{
    return error.detail().value_or(QJsonObject());
}

// Request bodies and fixed texts are made outside the coroutines: GCC 12
// does not compile a braced list inside a co_await expression.
QJsonObject usageBody(const QString &day, int deviceSeconds)
{
    return QJsonObject{{QStringLiteral("localDate"), day}, {QStringLiteral("activeSeconds"), deviceSeconds}};
}

QJsonObject pinBody(const QString &pin)
{
    return QJsonObject{{QStringLiteral("pin"), pin}};
}

QJsonObject resetBody(const QString &code, const QString &pin)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("pin"), pin}};
}

ApiError wrongDemoCode()
{
    return ApiError(400, QStringLiteral("验证码不正确"));
}

// The demonstration's masked number: the first 3 characters, "****", the rest from index 7.
QString maskedPhone(const std::optional<QString> &phone)
{
    const QString number = phone.value_or(QStringLiteral("13800000000"));
    return number.left(3) + QStringLiteral("****") + number.mid(7);
}

// The parent-session value of a reply that opens the parent area; a secret
// kept only by the client. The area opens only on a reply that plainly
// carries one: an empty body, another shape or a token of another type is a
// failed request that opens nothing.
QString parentTokenOf(const QJsonValue &reply)
{
    const QJsonValue token = reply.toObject().value(QLatin1String("parentToken"));
    if (!token.isString() || token.toString().isEmpty())
        throw ApiError::badReply();
    return token.toString();
}

// How long a locked gate stays shut when the reply does not say.
constexpr int kParentalDefaultLockSeconds = 60;

}  // namespace

// ---------------------------------------------------------------------------
// Usage

QString AppState::today()
{
    return Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

Usage &AppState::usageOf(const std::optional<QString> &childId)
{
    const QString key = childId.value_or(kNoChildKey);
    const QString day = today();
    auto it = m_usage.find(key);
    if (it == m_usage.end()) {
        Usage fresh;
        fresh.date = day;
        it = m_usage.insert(key, fresh);
    } else if (it->date != day) {
        Usage fresh;
        fresh.date = day;
        // What the child said stays with the record; only time starts again.
        fresh.chars = it->chars;
        fresh.words = it->words;
        *it = fresh;
        m_extensionUntil.reset();
        m_extensionMinutes = 0;
    }
    return *it;
}

int AppState::activeSecondsToday() const
{
    const Child *child = activeChild();
    const auto it = m_usage.constFind(child ? child->id : kNoChildKey);
    if (it == m_usage.cend() || it->date != today())
        return 0;
    return it->sec;
}

int AppState::limitMinutes() const
{
    return m_settings.limit + (extensionActive() ? m_extensionMinutes : 0);
}

int AppState::remainingSeconds() const
{
    return std::max(0, limitMinutes() * 60 - activeSecondsToday());
}

bool AppState::extensionActive() const
{
    return m_extensionUntil && Clock::instance().now() < *m_extensionUntil;
}

bool AppState::quietNow() const
{
    if (!m_settings.quiet || extensionActive())
        return false;
    const std::optional<int> start = minutesOfDay(m_settings.qs);
    const std::optional<int> end = minutesOfDay(m_settings.qe);
    if (!start || !end)
        return false;
    const QTime time = Clock::instance().now().time();
    const int now = time.hour() * 60 + time.minute();
    if (*end < *start)
        return now >= *start || now < *end;
    return *start <= now && now < *end;
}

bool AppState::limitReached() const
{
    return remainingSeconds() == 0 || quietNow() || m_restRequested;
}

bool AppState::nearLimit() const
{
    return !limitReached() && remainingSeconds() <= kNearLimitSeconds;
}

void AppState::tick()
{
    const Child *child = activeChild();
    if (!m_inChildArea || !m_appResumed || !child)
        return;
    Usage &u = usageOf(child->id);
    u.sec += 1;
    u.dsec += 1;
    const int counted = u.sec;
    if (!u.alerted && nearLimit()) {
        u.alerted = true;
        m_limitNotice = true;
        notifyListeners();
    }
    // Multiples of the counted value itself: a merged server total can make
    // sec jump, and the next multiple then comes sooner or later.
    if (counted % kUsageSaveEverySeconds == 0)
        scheduleSave();
    if (counted % kUsageReportEverySeconds == 0)
        syncUsage();
    if (remainingSeconds() == 0)
        notifyListeners();
}

QCoro::Task<> AppState::syncUsage()
{
    // Started by the usage clock and never awaited: nothing may escape.
    const Child *child = activeChild();
    if (!m_api || !child)
        co_return;
    QPointer<AppState> self(this);
    const QString childId = child->id;
    const QString day = today();
    const int deviceSeconds = usageOf(childId).dsec;
    try {
        const QJsonValue reply = co_await m_api->reportUsage(childId, usageBody(day, deviceSeconds));
        if (!self)
            co_return;
        const std::optional<int> total = wholeNumber(reply.toObject().value(QLatin1String("activeSeconds")));
        // The total belongs to the day it was reported for: a reply that comes
        // back after midnight must not count yesterday against today.
        auto it = m_usage.find(childId);
        if (total && it != m_usage.end() && it->date == day && *total > it->sec)
            it->sec = *total;
        m_online = true;
    } catch (const ApiError &error) {
        if (self && error.status() == 0)
            m_online = false;
    } catch (const std::exception &error) {
        qCDebug(lcData).noquote() << "usage report failed:" << error.what();
    }
}

void AppState::grantExtension()
{
    m_restRequested = false;
    const Child *child = activeChild();
    const Usage &u = usageOf(child ? std::optional<QString>(child->id) : std::nullopt);
    const int step = m_config.parentExtensionMinutes();
    m_extensionMinutes = std::max(step, u.sec / 60 + step - m_settings.limit);
    m_extensionUntil = Clock::instance().now().addSecs(qint64(m_extensionMinutes + 5) * 60);
    changed();
}

void AppState::recordSpoken(const QString &text)
{
    const Child *child = activeChild();
    Usage &u = usageOf(child ? std::optional<QString>(child->id) : std::nullopt);
    static const QString kPunctuation = QStringLiteral("，。！？、,.!?");
    int counted = 0;
    for (const QChar c : text) {
        if (!c.isSpace() && !kPunctuation.contains(c))
            ++counted;
    }
    u.chars += counted;
    for (const QString &word : kTrackedWords) {
        if (text.contains(word) && !u.words.contains(word))
            u.words.append(word);
    }
}

// ---------------------------------------------------------------------------
// Parent access

void AppState::openParentAccess()
{
    m_parentAccessUntil = Clock::instance().now().addSecs(kParentAccessSeconds);
    armParentAccessExpiry();
    notifyListeners();
}

void AppState::armParentAccessExpiry()
{
    m_parentAccessTimer.cancel();
    if (!m_parentAccessUntil)
        return;
    const qint64 left = Clock::instance().now().msecsTo(*m_parentAccessUntil);
    if (left <= 0) {
        closeParentAccess();
        return;
    }
    // Checked against the wall time when it fires: a clock set back meanwhile
    // leaves time over, and the timer is armed again for the rest.
    m_parentAccessTimer = Clock::instance().singleShot(int(std::min<qint64>(left, std::numeric_limits<int>::max())),
                                                       this, [this] { armParentAccessExpiry(); });
}

void AppState::closeParentAccess()
{
    m_parentAccessTimer.cancel();
    m_parentAccessUntil.reset();
    // The fresh check for closing the account goes with the access it was made in.
    m_reverifiedUntil.reset();
    m_reverifyTimer.cancel();
    if (m_api)
        m_api->setParentSession(std::nullopt);
    notifyListeners();
}

bool AppState::parentAccess() const
{
    return m_parentAccessUntil && Clock::instance().now() < *m_parentAccessUntil;
}

// ---------------------------------------------------------------------------
// The PIN

QString AppState::hashLocal(const QString &pin)
{
    const QByteArray input = (kPinSalt + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> AppState::pinProblem(const QString &pin)
{
    if (!pinPattern().match(pin).hasMatch())
        return QStringLiteral("家长密码是 4 位数字");
    if (std::find(kWeakPins.cbegin(), kWeakPins.cend(), pin) != kWeakPins.cend())
        return QStringLiteral("这个密码太容易被猜到，换一个吧");
    return std::nullopt;
}

QCoro::Task<> AppState::setupPin(QString pin)
{
    QPointer<AppState> self(this);
    if (!m_api) {
        m_pinHash = hashLocal(pin);
    } else {
        co_await m_api->setupPin(pinBody(pin));
        if (!self)
            co_return;
    }
    m_hasPin = true;
    changed();
}

QCoro::Task<> AppState::changePin(QString pin)
{
    QPointer<AppState> self(this);
    if (!m_api) {
        m_pinHash = hashLocal(pin);
    } else {
        co_await m_api->changePin(pinBody(pin));
        if (!self)
            co_return;
    }
    changed();
}

QCoro::Task<> AppState::resetPin(QString code, QString pin)
{
    QPointer<AppState> self(this);
    if (!m_api) {
        if (!resetCodePattern().match(code).hasMatch())
            throw wrongDemoCode();
        m_pinHash = hashLocal(pin);
    } else {
        const QJsonValue reply = co_await m_api->resetPin(resetBody(code, pin));
        const QString session = parentTokenOf(reply);
        if (!self || !m_api)
            co_return;
        m_api->setParentSession(session);
    }
    m_hasPin = true;
    openParentAccess();
    changed();
}

QCoro::Task<QString> AppState::sendPinResetSms()
{
    if (!m_api)
        co_return maskedPhone(m_phone);
    const QJsonValue reply = co_await m_api->sendPinResetSms();
    co_return reply.toObject().value(QLatin1String("phone")).toString();
}

QCoro::Task<bool> AppState::refreshPinStatus()
{
    if (!m_api) {
        m_hasPin = m_pinHash.has_value();
        co_return *m_hasPin;
    }
    QPointer<AppState> self(this);
    const QJsonValue reply = co_await m_api->pinStatus();
    // The PIN set-up page hangs on this answer, so only a plain one counts: an
    // object whose "hasPin" is true or false. Anything else (an empty body, a
    // bare value, "yes") is a failed refresh that leaves the status as it was.
    const QJsonObject object = reply.toObject();
    const QJsonValue answer = object.value(QLatin1String("hasPin"));
    const QJsonValue phone = object.value(QLatin1String("phone"));
    if (!reply.isObject() || !answer.isBool() || (!phone.isUndefined() && !phone.isString() && !phone.isNull()))
        throw ApiError::badReply();
    const bool hasPin = answer.toBool();
    if (!self)
        co_return hasPin;
    m_hasPin = hasPin;
    notifyListeners();
    co_return hasPin;
}

QCoro::Task<std::optional<AppState::PinRefusal>> AppState::gateByPin(QString pin)
{
    if (!m_api) {
        if (m_pinHash && *m_pinHash == hashLocal(pin)) {
            openParentAccess();
            co_return std::nullopt;
        }
        co_return PinRefusal{1, 0};
    }
    QPointer<AppState> self(this);
    std::optional<ApiError> refused;
    QJsonValue reply;
    try {
        reply = co_await m_api->parentSessionByPin(pinBody(pin));
    } catch (const ApiError &error) {
        refused = error;
    }
    if (!refused) {
        // A reply without a session is a failed check, not a wrong PIN.
        const QString session = parentTokenOf(reply);
        if (!self || !m_api)
            co_return std::nullopt;
        m_api->setParentSession(session);
        openParentAccess();
        co_return std::nullopt;
    }
    const ApiError &error = *refused;
    // Only the server's refusal of the PIN is an answer here: no connection,
    // or a success that could not be read, goes on to the caller.
    if (error.status() < 400)
        throw error;
    const QString code = error.code().value_or(QString());
    const QJsonObject detail = detailOf(error);
    if (code == QLatin1String("pin_locked")) {
        // A lock whose length the reply cannot say stays a lock.
        const std::optional<int> seconds = wholeNumber(detail.value(QLatin1String("retryAfter")));
        co_return PinRefusal{5, seconds && *seconds >= 1 ? *seconds : kParentalDefaultLockSeconds};
    }
    if (code == QLatin1String("pin_missing")) {
        if (self) {
            m_hasPin = false;
            notifyListeners();
        }
        throw error;
    }
    co_return PinRefusal{wholeNumber(detail.value(QLatin1String("failed"))).value_or(1), 0};
}
