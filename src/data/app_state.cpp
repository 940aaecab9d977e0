// Core of the application state: construction, loading, the state document
// and the notify-then-save convention. Sign-in lives in app_state_signin.cpp.
#include "data/app_state.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "base/one_shot.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/json_salvage.h"
#include "data/json_text_writer.h"
#include "platform/platform.h"
#include "platform/preferences_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

const QString AppState::kStateKey = QStringLiteral("state.v1");
const QString AppState::kDeviceIdKey = QStringLiteral("deviceId");
const QString AppState::kStateBackupKey = QStringLiteral("state.v1.backup");
const QString AppState::kRemotePhone = QStringLiteral("remote");
const QString AppState::kChildDevicePhone = QStringLiteral("孩子设备");

AppState::AppState(ReleaseConfig config, Api *api, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_api(api)
    , m_random(QRandomGenerator::securelySeeded())
{
    // Queued: the request's own caller hears its error first.
    if (m_api)
        connect(m_api, &Api::sessionRefused, this, &AppState::sessionRefused, Qt::QueuedConnection);
}

AppState::~AppState()
{
    // A change made in the last turn of the event loop is still written, and
    // the writes already handed over land before the process goes on.
    finishWrites();
    dispose();
}

void AppState::finishWrites()
{
    if (!m_prefs)
        return;
    if (m_savePending || m_saveFailure) {
        m_savePending = false;
        try {
            secureStoredDocument();
            m_prefs->set(kStateKey, stateDocument());
        } catch (const std::exception &error) {
            qCDebug(lcData).noquote() << "state save failed:" << error.what();
        }
    }
    if (m_handedOver)
        m_prefs->waitForWrites();
}

void AppState::prepareToQuit()
{
    stopSync();
    finishWrites();
}

void AppState::dispose()
{
    m_ticker.cancel();
    m_saveRetry.cancel();
    cancelDraftSyncTimers();
}

// ---------------------------------------------------------------------------
// Notify and save

void AppState::notifyListeners()
{
    applySoundSwitch(m_settings.sound);
    emit notified();
}

void AppState::changed()
{
    notifyListeners();
    scheduleSave();
}

void AppState::scheduleSave()
{
    if (!m_prefs || m_savePending)
        return;
    m_savePending = true;
    // One write for every change of this turn of the event loop: the document
    // is built from the state as it stands when the write runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_savePending)
                flushSave();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> AppState::save()
{
    // An awaited save reports a failed write to its caller as well.
    m_savePending = false;
    if (!m_prefs)
        co_return;
    co_await writeStateDocument();
}

void AppState::flushSave()
{
    m_savePending = false;
    if (!m_prefs)
        return;
    dropFailedSave(writeStateDocument());
}

QCoro::Task<> AppState::dropFailedSave(QCoro::Task<> writing)
{
    try {
        co_await std::move(writing);
    } catch (const std::exception &) {
        // Logged and noted by writeStateDocument(); the retry writes again.
    }
}

QCoro::Task<> AppState::writeStateDocument()
{
    // Runs at once up to the hand-over: the document is the state as it is
    // now, and only the write waits for the disk, off this thread.
    QPointer<AppState> self(this);
    ++m_writesInFlight;
    try {
        secureStoredDocument();
        m_handedOver = true;
        auto writing = m_prefs->setInBackground(kStateKey, stateDocument());
        co_await std::move(writing);
    } catch (const std::exception &error) {
        if (self) {
            --m_writesInFlight;
            noteSaveFailed(error);
        }
        throw;
    }
    if (self) {
        --m_writesInFlight;
        noteSaveLanded();
    }
}

void AppState::noteSaveFailed(const std::exception &error)
{
    // The previous document stays whole (the store writes atomically); this
    // state stays in memory and is written again on the clock.
    const auto *preferences = dynamic_cast<const PreferencesError *>(&error);
    const WriteFailure cause = preferences ? preferences->cause() : WriteFailure::other;
    if (!m_saveRetry.isActive())
        m_saveRetry = Clock::instance().singleShot(kSaveRetryMs, this, [this] { flushSave(); });
    if (m_saveFailure == cause)
        return;
    // Once per failure and cause, not at every retry. The message names the
    // file, never its content.
    qCWarning(lcData).noquote() << "state save failed:" << error.what();
    m_saveFailure = cause;
    ++m_saveFailureSerial;
    notifyListeners();
}

void AppState::noteSaveLanded()
{
    if (!m_saveFailure)
        return;
    qCInfo(lcData).noquote() << "state saved again";
    m_saveFailure.reset();
    m_saveRetry.cancel();
    notifyListeners();
}

bool AppState::hasUnsavedChanges() const
{
    return m_savePending || m_writesInFlight > 0 || m_saveFailure.has_value();
}

void AppState::secureStoredDocument()
{
    if (!m_saveBlocked)
        return;
    // The stored document could not be read, or its backup could not be
    // written: overwriting it now would lose it. Each save tries again to put
    // it in safety under the backup key; until that works, saves fail loudly.
    try {
        if (!m_unsavedBackup) {
            m_unsavedBackup = m_prefs->getBytes(kStateKey);
            if (!m_unsavedBackup) {
                m_saveBlocked = false;  // nothing left to lose
                return;
            }
        }
        m_prefs->setBytes(kStateBackupKey, *m_unsavedBackup);
    } catch (const std::exception &error) {
        const auto *preferences = dynamic_cast<const PreferencesError *>(&error);
        throw PreferencesError(QStringLiteral(
                                   "the stored state is kept as it is, since it could not be put in safety: %1")
                                   .arg(QString::fromUtf8(error.what())),
                               preferences ? preferences->cause() : WriteFailure::other);
    }
    m_unsavedBackup.reset();
    m_saveBlocked = false;
}

QString AppState::stateDocument() const
{
    // Written by hand: the keys stay in the order of the document's table, which
    // a QJsonObject would sort. Nested records are written by their own
    // toJson(); readers look their keys up by name.
    JsonTextWriter w;
    w.reserve(m_lastDocumentSize + m_lastDocumentSize / 8 + 1024);
    w.beginObject();
    w.key("phone");
    w.value(m_phone);
    w.key("terms");
    w.value(m_terms);
    w.key("voice");
    w.value(m_voice);
    w.key("consentAt");
    w.value(m_consentAt ? std::optional<QString>(JsonReader::writeDateTime(*m_consentAt)) : std::nullopt);
    w.key("intro");
    w.value(m_intro);
    w.key("micCoach");
    w.value(QJsonArray::fromStringList(m_micCoach));
    w.key("pinHash");
    w.value(m_pinHash);
    w.key("children");
    w.beginArray();
    for (const Child &child : m_children)
        w.value(child.toJson());
    w.endArray();
    w.key("active");
    w.value(m_activeChildId);
    w.key("storyThemes");
    w.beginObject();
    for (auto it = m_storyThemes.cbegin(); it != m_storyThemes.cend(); ++it) {
        w.key(it.key());
        w.value(it.value().name());
    }
    w.endObject();
    w.key("artStyle");
    w.value(enumName(m_artStyle));
    w.key("bgmEnabled");
    w.value(m_bgmEnabled);
    w.key("books");
    w.beginArray();
    for (const BookPtr &book : m_books) {
        if (book)
            w.rawValue(m_bookText.textFor(*book));
    }
    m_bookText.sweep();
    w.endArray();
    w.key("draftConflicts");
    w.value(savedDraftConflicts());
    // Put aside by an automatic sign-out until the family signs in again;
    // written only while there is something put aside.
    if (!m_keptDrafts.isEmpty()) {
        w.key("keptDrafts");
        w.value(m_keptDrafts);
    }
    w.key("collect");
    w.beginObject();
    for (auto it = m_collect.cbegin(); it != m_collect.cend(); ++it) {
        QStringList ids(it.value().cbegin(), it.value().cend());
        ids.sort();
        w.key(it.key());
        w.value(QJsonArray::fromStringList(ids));
    }
    w.endObject();
    w.key("usage");
    w.beginObject();
    for (auto it = m_usage.cbegin(); it != m_usage.cend(); ++it) {
        w.key(it.key());
        w.value(it.value().toJson());
    }
    w.endObject();
    w.key("settings");
    w.value(m_settings.toJson());
    w.endObject();
    QString text = w.take();
    m_lastDocumentSize = text.size();
    return text;
}

// ---------------------------------------------------------------------------
// Loading

QCoro::Task<> AppState::load()
{
    loadStored();
    co_await loadSignIn();
}

void AppState::loadStored()
{
    try {
        m_prefs = &Platform::preferences();
    } catch (const std::exception &error) {
        qCDebug(lcData).noquote() << "state load failed:" << error.what();
    }

    // What an interrupted write of an earlier run left goes first.
    if (m_prefs)
        m_prefs->tidyUp({kStateKey, kDeviceIdKey, kStateBackupKey});

    // The device id: made once, never changed afterwards.
    if (m_prefs) {
        std::optional<QString> stored;
        bool readable = true;
        try {
            stored = m_prefs->get(kDeviceIdKey);
        } catch (const std::exception &error) {
            readable = false;
            qCDebug(lcData).noquote() << "state load failed:" << error.what();
        }
        m_deviceId = stored.value_or(QString());
        if (m_deviceId.isEmpty()) {
            m_deviceId = makeDeviceId();
            // An id that exists but cannot be read is not replaced on disk:
            // this run uses a fresh one and the next may read the old again.
            // Written off the UI thread: the first start's first frame does
            // not wait for the disk (a write the disk refused is logged).
            if (readable)
                detachedTask(m_prefs->setInBackground(kDeviceIdKey, m_deviceId), "saving the device id");
        }
    } else {
        m_deviceId = makeDeviceId();
    }
    if (m_api)
        m_api->setDeviceId(m_deviceId);

    if (m_prefs) {
        // As bytes: what is not UTF-8 in it is damage, and kept as it was.
        std::optional<QByteArray> bytes;
        try {
            bytes = m_prefs->getBytes(kStateKey);
        } catch (const std::exception &error) {
            // The document exists but cannot be read: writing over it with
            // this run's state would lose it, so every save first tries to
            // read it again and keep it under the backup key.
            m_saveBlocked = true;
            m_storedStateDamaged = true;
            qCDebug(lcData).noquote() << "state load failed:" << error.what();
        }
        if (bytes)
            readStateDocument(*bytes);
    }
    // With a backend the PIN's existence stays unknown until the server answers.
    if (!m_api)
        m_hasPin = m_pinHash.has_value();
    restoreDraftFeedback();

    m_ticker = Clock::instance().repeating(1000, this, [this] { tick(); });
}

QCoro::Task<> AppState::loadSignIn()
{
    QPointer<AppState> self(this);
    if (!m_api)
        co_return;
    const std::optional<QString> token = co_await m_tokenStore.read();
    if (!self || !m_api)
        co_return;
    m_api->setToken(token);
    if (!token)
        co_return;
    // The first screen waits for the server a moment at most: a slow or silent
    // one must not keep the window empty. It is then built from the stored
    // state, and the refresh goes on behind it and notifies when it is done.
    Completion ready;
    detachedTask(startupRefresh(ready), "the refresh at start");
    if (ready.isComplete())
        co_return;
    ClockTimer limit = Clock::instance().singleShot(kStartRefreshWaitMs, this, [ready]() mutable { ready.complete(); });
    co_await ready;
    limit.cancel();
}

QCoro::Task<> AppState::startupRefresh(Completion ready)
{
    QPointer<AppState> self(this);
    m_startupRefreshRunning = true;
    const std::optional<QString> token = m_api ? m_api->token() : std::nullopt;
    std::optional<int> failedStatus;
    try {
        co_await refreshAll();
    } catch (const ApiError &error) {
        failedStatus = error.status();
    } catch (const std::exception &error) {
        // A reply of an unexpected shape: start with what is stored.
        qCDebug(lcData).noquote() << "state refresh failed:" << error.what();
    }
    if (self) {
        m_startupRefreshRunning = false;
        if (failedStatus == 401) {
            co_await signedOutAutomatically();
        } else if (failedStatus == 0) {
            m_online = false;
            notifyListeners();
            retryStartupRefresh(token);
        } else {
            m_startupRetryMs = kStartRefreshRetryFirstMs;
        }
    }
    ready.complete();
}

void AppState::retryStartupRefresh(const std::optional<QString> &token)
{
    // The server was out of reach: the family's data is refreshed once it
    // answers again, as long as the same sign-in holds.
    const int delay = m_startupRetryMs;
    m_startupRetryMs = std::min(2 * delay, kStartRefreshRetryLongestMs);
    m_startupRetry.cancel();
    m_startupRetry = Clock::instance().singleShot(delay, this, [this, token] {
        if (!signedIn() || !token || !tokenIs(token))
            return;
        detachedTask(startupRefresh(Completion()), "the refresh after a start without the server");
    });
}

namespace {

// A JSON value's entries, or empty for anything else (null, missing).
QJsonObject objectOr(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

}  // namespace

void AppState::readStateDocument(const QByteArray &bytes)
{
    // Every key is read on its own, and a broken entry of a list or map skips
    // only that entry: a document damaged in one place still yields everything
    // else. When anything could not be read, the bytes as they were are kept
    // under kStateBackupKey before the next save writes the readable part.
    QStringList problems;
    auto attempt = [&problems](const char *key, const auto &read) {
        try {
            read();
        } catch (const std::exception &error) {
            problems << QStringLiteral("%1: %2").arg(QLatin1String(key), QString::fromUtf8(error.what()));
        }
    };

    // Bytes that are not UTF-8 and a text that does not parse are damage as
    // well: what comes before the damage is read, the rest counts as lost.
    const SalvagedJsonObject document = readJsonObjectSalvaging(bytes);
    problems << document.damage;
    if (document.object) {
        const QJsonObject &root = *document.object;
        const JsonReader r(root, "state");
        attempt("phone", [&] { m_phone = r.optionalString("phone"); });
        attempt("terms", [&] { m_terms = r.boolean("terms", false); });
        attempt("voice", [&] { m_voice = r.boolean("voice", false); });
        attempt("consentAt", [&] {
            if (r.has("consentAt"))
                m_consentAt = r.requiredDateTime("consentAt");
        });
        attempt("intro", [&] { m_intro = r.boolean("intro", false); });
        attempt("micCoach", [&] {
            for (const QString &id : r.stringList("micCoach")) {
                if (!m_micCoach.contains(id))
                    m_micCoach << id;
            }
        });
        attempt("pinHash", [&] { m_pinHash = r.optionalString("pinHash"); });
        attempt("children", [&] {
            const QJsonArray list = r.requiredArray("children");
            m_children.clear();
            for (const QJsonValue &entry : list) {
                attempt("children[]", [&] {
                    if (!entry.isObject())
                        throw JsonReadError(QStringLiteral("child: not an object"));
                    m_children << Child::fromJson(entry.toObject());
                });
            }
        });
        attempt("active", [&] { m_activeChildId = r.optionalString("active"); });
        attempt("books", [&] {
            const QJsonArray list = r.requiredArray("books");
            m_books.clear();
            for (const QJsonValue &entry : list) {
                attempt("books[]", [&] {
                    if (!entry.isObject())
                        throw JsonReadError(QStringLiteral("book: not an object"));
                    m_books << Book::fromJson(entry.toObject());
                });
            }
        });
        attempt("draftConflicts",
                [&] { restoreDraftConflicts(objectOr(root.value(QLatin1String("draftConflicts")))); });
        attempt("keptDrafts", [&] { m_keptDrafts = objectOr(root.value(QLatin1String("keptDrafts"))); });
        attempt("collect", [&] {
            m_collect.clear();
            const QJsonObject map = objectOr(root.value(QLatin1String("collect")));
            for (auto it = map.begin(); it != map.end(); ++it) {
                attempt("collect{}", [&] {
                    const JsonReader entry(QJsonObject{{QStringLiteral("ids"), it.value()}}, "collect");
                    const QStringList ids = entry.stringList("ids");
                    m_collect.insert(it.key(), QSet<QString>(ids.cbegin(), ids.cend()));
                });
            }
        });
        attempt("usage", [&] {
            m_usage.clear();
            const QJsonObject map = objectOr(root.value(QLatin1String("usage")));
            for (auto it = map.begin(); it != map.end(); ++it) {
                attempt("usage{}", [&] {
                    if (!it.value().isObject())
                        throw JsonReadError(QStringLiteral("usage: not an object"));
                    m_usage.insert(it.key(), Usage::fromJson(it.value().toObject()));
                });
            }
        });
        attempt("settings", [&] {
            m_settings = ParentSettings::fromJson(objectOr(root.value(QLatin1String("settings"))));
            settingsAccepted();
        });
        attempt("storyThemes", [&] {
            m_storyThemes.clear();
            const QJsonObject map = objectOr(root.value(QLatin1String("storyThemes")));
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (const auto theme = StoryTheme::fromName(it.value().toString()))
                    m_storyThemes.insert(it.key(), *theme);
            }
        });
        attempt("artStyle", [&] { m_artStyle = artStyleFromId(r.optionalString("artStyle")); });
        attempt("bgmEnabled", [&] {
            m_bgmEnabled = r.exactlyTrue("bgmEnabled");
            applyBgmSwitch();
        });
    }

    if (problems.isEmpty())
        return;
    qCDebug(lcData).noquote() << "state load failed:" << problems.join(QStringLiteral("; "));
    // A copy read to be restored from is never written back.
    if (!m_prefs)
        return;
    m_storedStateDamaged = true;
    try {
        m_prefs->setBytes(kStateBackupKey, bytes);
    } catch (const std::exception &error) {
        // Without a backup the document must not be replaced by a smaller one;
        // every save tries the backup again first.
        m_saveBlocked = true;
        m_unsavedBackup = bytes;
        qCDebug(lcData).noquote() << "state load failed:" << error.what();
    }
}

void AppState::resetToInitial()
{
    resetDraftSync();
    m_serverConfig = {};
    m_phone.reset();
    m_terms = false;
    m_voice = false;
    m_consentAt.reset();
    m_intro = false;
    m_micCoach.clear();
    m_hasPin.reset();
    m_boundChildId.reset();
    m_device.reset();
    m_restRequested = false;
    m_devicesRevision = 0;
    m_lastActivityKey.reset();
    m_pinHash.reset();
    m_children.clear();
    m_activeChildId.reset();
    m_storyThemes.clear();
    m_artStyle = ArtStyle::watercolor;
    m_bgmEnabled = false;
    m_books.clear();
    m_keptDrafts = {};
    m_bookText.clear();
    m_collect.clear();
    m_usage.clear();
    m_settings = ParentSettings();
    settingsAccepted();
    m_listenSession.reset();
    m_extensionUntil.reset();
    m_extensionMinutes = 0;
    m_parentAccessUntil.reset();
    m_reverifiedUntil.reset();
    m_reverifyTimer.cancel();
    m_limitNotice = false;
}

// ---------------------------------------------------------------------------
// Helpers

QString AppState::newId(const QString &prefix)
{
    const qint64 micros = Clock::instance().nowMs() * 1000;
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(micros).arg(m_random.bounded(9999));
}

QString AppState::defaultDeviceName()
{
    return Api::deviceName();
}

QString AppState::makeDeviceId()
{
    QString id = QStringLiteral("dev-");
    for (int i = 0; i < 20; ++i)
        id += QString::number(m_random.bounded(36), 36);
    return id;
}

bool AppState::needsMicCoach() const
{
    const Child *child = activeChild();
    return child && !m_micCoach.contains(child->id);
}

void AppState::markMicCoachDone()
{
    const Child *child = activeChild();
    if (!child || m_micCoach.contains(child->id))
        return;
    m_micCoach << child->id;
    scheduleSave();
}

bool AppState::tokenIs(const std::optional<QString> &token) const
{
    return m_api && m_api->token() == token;
}
