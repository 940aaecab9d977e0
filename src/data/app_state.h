#pragma once

#include "base/clock.h"
#include "base/one_shot.h"
#include "config/release_config.h"
#include "data/api.h"
#include "data/book_text_cache.h"
#include "data/draft_sync.h"
#include "data/media_switches.h"
#include "data/models.h"
#include "data/token_store.h"
#include "platform/write_error.h"
#include "theme/story_theme.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Api;
class DraftSync;
class PreferencesStore;
class SyncChannel;
struct TokenWriteLink;

// The one change-notifying state of the application: the signed-in account,
// this device, the children with their books and drafts, collectibles, usage,
// the parent's settings, parent access, the REST client and the live channel.
//
// Every mutation ends with changed(): observers get notified() at once, then
// the whole state document is written under "state.v1". Writes asked for
// within one turn of the event loop are coalesced into one; save() writes at
// once. The document is built on the application's single event loop and
// written, flushed and renamed by the store's worker, in order.
//
// The class is specified by topic and its .cpp is split the same way; each
// section of this header belongs to one topic file:
//   core and sign-in ............................ app_state.cpp, app_state_signin.cpp
//   parental controls ........................... app_state_parental.cpp
//   children, books and drafts .................. app_state_books.cpp
//   devices, sharing, reports, settings, listen . app_state_settings.cpp
//   draft synchronisation ....................... app_state_draft_sync.cpp
//   live channel ................................ app_state_live.cpp
//   a damaged stored document ................... app_state_recovery.cpp
//   media switches (sound effects, voice, music)  app_state_media.cpp
class AppState : public QObject
{
    Q_OBJECT
public:
    // =====================================================================
    // Core and sign-in
    // =====================================================================

    // The key of the state document and of its device id in the preferences store.
    static const QString kStateKey;     // "state.v1"
    static const QString kDeviceIdKey;  // "deviceId"
    // Where the text of a state document that could not be read completely is
    // kept, so that the next save (with only the readable part) loses nothing.
    static const QString kStateBackupKey;  // "state.v1.backup"
    // Phone values that are no number.
    static const QString kRemotePhone;       // "remote"
    static const QString kChildDevicePhone;  // "孩子设备"
    // A renewal is asked for when the token expires within this many seconds.
    static constexpr qint64 kRenewWithinSeconds = 604800;

    // api: none in demonstration mode; not owned (main keeps it for the
    // process). Sets the initial values; nothing is read before load().
    AppState(ReleaseConfig config, Api *api, QObject *parent = nullptr);
    // Writes a save that is still pending, then stops the timers.
    ~AppState() override;
    // Where the media settings go (app_state_media.cpp); none by default.
    void setMediaSwitches(MediaSwitches switches);

    // Start-up: device id, the state document, the usage clock, and with an
    // Api and a stored token a full refresh. Never throws; awaited by main
    // before the first frame, so it waits for the refresh kStartRefreshWaitMs
    // at most: the refresh then goes on behind the first screen (a 401 still
    // signs out, a network failure still marks the state offline and has the
    // refresh tried again later on). The same as loadStored() followed by
    // loadSignIn().
    QCoro::Task<> load();
    // The first half of load(), at once: device id, state document, usage clock.
    void loadStored();
    // The second half of load(): with an Api, the stored sign-in and, with
    // one, the refresh, waited for kStartRefreshWaitMs at most.
    QCoro::Task<> loadSignIn();
    static constexpr int kStartRefreshWaitMs = 1500;
    // When the server could not be reached at start, the refresh is tried
    // again after this long, then twice as long each time up to the longest.
    static constexpr int kStartRefreshRetryFirstMs = 30'000;
    static constexpr int kStartRefreshRetryLongestMs = 300'000;
    // Whether the refresh begun by load() still runs.
    [[nodiscard]] bool startupRefreshRunning() const { return m_startupRefreshRunning; }
    // Writes the state document (a pending coalesced write is folded in): the
    // document is built now, the store writes it off the UI thread, and the
    // task completes when it is on disk. Does nothing before load() obtained
    // the preferences store. A failed write throws PreferencesError and the
    // stored document stays as it was; so does every save while a stored
    // document that could not be read is not yet kept safe under the backup
    // key (each save tries that again first).
    QCoro::Task<> save();
    // At quit (and on destruction): a pending or failed save is written now,
    // and every write already handed over to the store lands before this
    // returns.
    void finishWrites();
    // The application quits: the live channel closes while the event loop
    // can still let its socket go, then finishWrites().
    void prepareToQuit();

    // ---- failed saves
    // Why the state cannot be written, while it cannot (a full disk, a folder
    // that is not writable); none once a save landed. Every failed save sets
    // it, notifying when it changes, and the next save that lands clears it,
    // notifying too. Meanwhile everything stays in memory, and the whole
    // state is written again kSaveRetryMs after each failure, so it lands
    // once the disk has room again.
    [[nodiscard]] std::optional<WriteFailure> saveFailure() const { return m_saveFailure; }
    // Raised each time a failure begins or changes its cause: whoever tells
    // the user about it tells each one once.
    [[nodiscard]] quint64 saveFailureSerial() const { return m_saveFailureSerial; }
    static constexpr int kSaveRetryMs = 5000;
    // A failed save's retry is waiting on the clock.
    [[nodiscard]] bool saveRetryScheduled() const { return m_saveRetry.isActive(); }
    // Something is not on disk yet: a change waiting for its write, a write
    // in flight, or a failed save.
    [[nodiscard]] bool hasUnsavedChanges() const;
    // Copies the button-sound switch to the sound effects, then emits notified().
    void notifyListeners();
    // notifyListeners(), then a coalesced save: every mutation ends with it.
    void changed();
    // Stops the usage clock and the draft-sync timers; the process ends without it.
    void dispose();

    // The state document's JSON text, keys in write order, every key present.
    [[nodiscard]] QString stateDocument() const;
    // Whether a coalesced save waits for the next turn of the event loop.
    [[nodiscard]] bool savePending() const { return m_savePending; }

    // prefix-<microseconds since the epoch>-<0..9998>: local ids and idempotency keys.
    [[nodiscard]] QString newId(const QString &prefix);
    [[nodiscard]] static QString defaultDeviceName();  // this computer's model
    // "dev-" and 20 characters of 0-9a-z.
    [[nodiscard]] QString makeDeviceId();

    // An active child exists and has not finished the microphone coaching.
    [[nodiscard]] bool needsMicCoach() const;
    // Saves (without notifying) when the active child was not marked yet.
    void markMicCoachDone();

    // ---- sign-in and account (failures are ApiError)
    QCoro::Task<> requestSms(QString phone);
    // Demonstration mode: login(phone), the code is not checked. A reply
    // without a usable token fails and changes nothing.
    QCoro::Task<> loginWithCode(QString phone, QString code);
    // The demonstration-mode sign-in.
    QCoro::Task<> login(QString phone);
    QCoro::Task<> pairWithCode(QString code);
    // Reloads configuration, PIN status, account, device, channel, children,
    // settings and books. Notifying and saving are left to refreshBooks().
    QCoro::Task<> refreshAll();
    // On return to the foreground: renews a guardian token that expires within
    // 7 days; a 401 for the unchanged token signs out. Never throws.
    QCoro::Task<> checkLoginOnResume();
    // Stores reply's "renewedToken" in place of token, unless the token changed meanwhile.
    QCoro::Task<> acceptRenewal(QJsonValue reply, std::optional<QString> token);
    // Queues a token write behind every earlier one (none clears the entry).
    // With replaces, the write is skipped when the Api's token is no longer
    // replaces, and on success the Api and the channel take the new token.
    // Fails when the secure store fails; the queue goes on regardless.
    QCoro::Task<> storeToken(std::optional<QString> token, std::optional<QString> replaces = std::nullopt);
    // Local sign-out; keeps the device id, intro, micCoach, PIN, collectibles,
    // usage, settings, themes, art style and the music switch.
    QCoro::Task<> signedOut();
    // A sign-out nobody here chose (the server refused the token, or a parent
    // signed this device out remotely): this device's drafts with unsynced
    // changes and its conflict copies are put aside first, out of sight but
    // stored, and come back at the next sign-in of the same family (an
    // account that has their child), where they synchronise.
    // reason: what the sign-in page tells the parent (signOutNotice()).
    QCoro::Task<> signedOutAutomatically(QString reason = kSessionExpiredNotice);
    // A request on any screen found the sign-in token refused (401): when it
    // is still this device's token, signed out automatically, so the router
    // leads to the sign-in page (drafts kept as above).
    void sessionRefused(const QString &token);
    // Why this device was last signed out without being asked to, in the
    // parent's words, for the sign-in page; none after a sign-out the parent
    // chose and once signed in again. Not stored.
    [[nodiscard]] const std::optional<QString> &signOutNotice() const { return m_signOutNotice; }
    static const QString kSessionExpiredNotice;     // "登录已过期，请重新登录"
    static const QString kSignedOutRemotelyNotice;  // "这台设备已在家长那边退出登录，请重新登录"
    // The drafts and conflict copies put aside: {"books": [stored book forms],
    // "conflicts": {copy id: stored book form}}; empty when there are none.
    [[nodiscard]] const QJsonObject &keptDrafts() const { return m_keptDrafts; }
    // ---- a stored document that could not be read completely
    // This start found the stored document damaged: what could be read was
    // read (a document cut short up to the cut), and its whole text is kept
    // under kStateBackupKey. Not stored.
    [[nodiscard]] bool storedStateDamaged() const { return m_storedStateDamaged; }
    // What the kept copy holds that this state lacks: children, books (or
    // newer copies of them), and smaller records (stickers, days of usage,
    // themes, the demonstration PIN). Records of children that exist neither
    // here nor in the copy do not count.
    struct KeptStateGain
    {
        int children = 0;
        int books = 0;
        int other = 0;
        [[nodiscard]] bool any() const;
        bool operator==(const KeptStateGain &) const = default;
    };
    // Reads the kept copy as far as it is readable; nothing changes.
    [[nodiscard]] KeptStateGain keptStateGain() const;
    // Brings back what keptStateGain() counts; nothing here is replaced but
    // older copies of the same books, and the kept copy stays as it is.
    // Notifies and saves when anything came back.
    KeptStateGain restoreKeptState();
    // What the first screen says about a damaged document; none when this
    // start found none.
    [[nodiscard]] std::optional<QString> damagedStateNotice() const;

    // Closes the account on the server, signs out, forgets everything but the
    // device id and removes the state document. An ApiError changes nothing.
    QCoro::Task<> closeAccount();
    // The account's data (demonstration: the stored forms of children and books).
    QCoro::Task<QJsonObject> exportData();

    // ---- the fresh PIN check that closing the account needs
    // How long a passed re-check stays good.
    static constexpr int kReverifySeconds = 120;
    // The gate accepted the PIN for closing the account: a proof held here
    // (never in a location) for kReverifySeconds, while parent access stays
    // open. Notifies now and when it runs out.
    void grantReverification();
    // Whether a proof is held and still good.
    [[nodiscard]] bool reverified() const;
    // Uses the proof up: true when one was good. Closing takes it before it asks.
    bool takeReverification();

    // ---- fields of the core
    [[nodiscard]] const ReleaseConfig &config() const { return m_config; }
    [[nodiscard]] Api *api() const { return m_api; }
    [[nodiscard]] bool demoMode() const { return m_api == nullptr; }
    [[nodiscard]] const std::optional<QString> &phone() const { return m_phone; }
    [[nodiscard]] bool terms() const { return m_terms; }
    [[nodiscard]] bool voice() const { return m_voice; }
    [[nodiscard]] const std::optional<QDateTime> &consentAt() const { return m_consentAt; }
    [[nodiscard]] bool intro() const { return m_intro; }
    // Set by the introduction screen, which then calls changed().
    void setIntro(bool intro) { m_intro = intro; }
    [[nodiscard]] const QStringList &micCoach() const { return m_micCoach; }
    [[nodiscard]] const QString &deviceId() const { return m_deviceId; }
    [[nodiscard]] const std::optional<QString> &boundChildId() const { return m_boundChildId; }
    [[nodiscard]] const std::optional<QJsonObject> &device() const { return m_device; }
    [[nodiscard]] bool online() const { return m_online; }
    [[nodiscard]] bool demoMicPermission() const { return m_demoMicPermission; }
    void setDemoMicPermission(bool allowed) { m_demoMicPermission = allowed; }
    // Signed in: a phone (or "remote", or the child device's mark) and both consents.
    [[nodiscard]] bool signedIn() const { return m_phone.has_value() && m_terms && m_voice; }

    // ---- stored records, edited in place by screens that then call changed()
    [[nodiscard]] const QList<Child> &children() const { return m_children; }
    [[nodiscard]] QList<Child> &children() { return m_children; }
    [[nodiscard]] const std::optional<QString> &activeChildId() const { return m_activeChildId; }
    [[nodiscard]] const QList<BookPtr> &books() const { return m_books; }
    [[nodiscard]] QList<BookPtr> &books() { return m_books; }
    [[nodiscard]] const QMap<QString, QSet<QString>> &collect() const { return m_collect; }
    [[nodiscard]] const QMap<QString, Usage> &usage() const { return m_usage; }
    [[nodiscard]] const ParentSettings &settings() const { return m_settings; }
    [[nodiscard]] ParentSettings &settings() { return m_settings; }
    [[nodiscard]] const QMap<QString, StoryTheme> &storyThemes() const { return m_storyThemes; }
    [[nodiscard]] ArtStyle artStyle() const { return m_artStyle; }
    [[nodiscard]] bool bgmEnabled() const { return m_bgmEnabled; }
    [[nodiscard]] const std::optional<QString> &pinHash() const { return m_pinHash; }
    [[nodiscard]] const std::optional<bool> &hasPin() const { return m_hasPin; }

    // =====================================================================
    // Parental controls (app_state_parental.cpp)
    // =====================================================================

    // The demonstration PIN hash is SHA-256 of this prefix followed by the PIN.
    static const QString kPinSalt;  // "morvatle-kex:"
    static constexpr int kParentAccessSeconds = 600;
    static constexpr int kNearLimitSeconds = 300;
    // The usage clock saves at multiples of this many counted seconds...
    static constexpr int kUsageSaveEverySeconds = 15;
    // ...and reports this device's seconds at multiples of this many.
    static constexpr int kUsageReportEverySeconds = 30;

    // The gate's answer to a refused PIN: failures the server counted and how
    // long the pad stays locked (0: not locked; below 1 reads as a plain miss).
    struct PinRefusal
    {
        int failed = 1;
        int lockSeconds = 0;
        bool operator==(const PinRefusal &) const = default;
    };

    // Today's record of a child (none: the "-" record), made when missing. The
    // first access on a new day starts a fresh record that keeps the spoken
    // counts, and ends any extension. Neither notifies nor saves.
    Usage &usageOf(const std::optional<QString> &childId);
    // The daily limit in minutes, raised by the extension while it runs.
    [[nodiscard]] int limitMinutes() const;
    // Seconds left today for the active child (never below 0).
    [[nodiscard]] int remainingSeconds() const;
    [[nodiscard]] bool extensionActive() const;
    // Quiet hours are on, no extension runs and the local time lies inside them
    // (start inclusive, end exclusive; equal start and end are never quiet).
    [[nodiscard]] bool quietNow() const;
    // Time is used up, quiet hours hold, or a parent sent the device to rest.
    [[nodiscard]] bool limitReached() const;
    [[nodiscard]] bool nearLimit() const;
    // The gate's extra time: enough for the extension step of the release
    // configuration beyond what was used today. Clears a rest order.
    void grantExtension();
    // Counts what the child said (characters without spaces and punctuation,
    // and the tracked words heard today). Neither notifies nor saves.
    void recordSpoken(const QString &text);

    // Parent access: open for kParentAccessSeconds, not stored. It closes by
    // itself on the clock when that time is up (closeParentAccess(), so an
    // open parent page is sent back to the gate and no request carries the
    // parent session any more).
    void openParentAccess();
    // Closes access and forgets the server's parent session.
    void closeParentAccess();
    [[nodiscard]] bool parentAccess() const;

    // The rule the PIN breaks, or none: exactly four ASCII digits, not a weak one.
    [[nodiscard]] static std::optional<QString> pinProblem(const QString &pin);
    // First PIN (an ApiError with code "need_sms" asks for a text-message check).
    QCoro::Task<> setupPin(QString pin);
    // Replaces the PIN from inside the parent area.
    QCoro::Task<> changePin(QString pin);
    // Replaces a forgotten PIN with a text-message code and opens parent access.
    QCoro::Task<> resetPin(QString code, QString pin);
    // Asks for a reset code; yields the masked phone number it went to.
    QCoro::Task<QString> sendPinResetSms();
    // Learns whether a parental PIN exists (the server notifies; demonstration does not).
    QCoro::Task<bool> refreshPinStatus();
    // Checks the PIN at the gate: none when access was opened, else the refusal.
    // A network failure and "pin_missing" are thrown as ApiError.
    QCoro::Task<std::optional<PinRefusal>> gateByPin(QString pin);

    [[nodiscard]] bool restRequested() const { return m_restRequested; }
    [[nodiscard]] bool inChildArea() const { return m_inChildArea; }
    void setInChildArea(bool inChildArea) { m_inChildArea = inChildArea; }
    [[nodiscard]] bool appResumed() const { return m_appResumed; }
    void setAppResumed(bool resumed) { m_appResumed = resumed; }
    [[nodiscard]] bool limitNotice() const { return m_limitNotice; }
    // The home screen has shown the near-limit notice.
    void clearLimitNotice() { m_limitNotice = false; }
    [[nodiscard]] const std::optional<QDateTime> &extensionUntil() const { return m_extensionUntil; }
    [[nodiscard]] int extensionMinutes() const { return m_extensionMinutes; }
    [[nodiscard]] const std::optional<QDateTime> &parentAccessUntil() const { return m_parentAccessUntil; }

    // =====================================================================
    // Children, books and drafts (app_state_books.cpp)
    // =====================================================================

    // Every operation has a server branch (an Api exists: the request goes
    // first and a failure, an ApiError, leaves the state untouched) and a
    // demonstration branch; mutations end with changed().

    // ---- children (app_state_children.cpp)
    // The child whose id is activeChildId, else the first child, else none.
    [[nodiscard]] const Child *activeChild() const;
    // Makes childId active and clears the near-limit notice; with an Api its
    // books are then refreshed in the background (a failure is only logged).
    void switchChild(const QString &childId);
    // POST /children; demonstration: addChild. The first child becomes active.
    QCoro::Task<Child> createChild(QString nickname, AgeBucket age, QString avatar);
    // A local profile (5 or 7 years old by the age bucket).
    Child addChild(const QString &nickname, AgeBucket age, const QString &avatar);
    // Sends a profile the caller edited in children() (PATCH), then saves.
    QCoro::Task<> saveChild(Child child);
    // DELETE on the server, deleteChild, then a refresh of the next child's books.
    QCoro::Task<> removeChild(QString childId);
    // Forgets the child with its books, stickers, usage and theme.
    void deleteChild(const QString &childId);

    // ---- shelf queries (app_state_books.cpp). Lists are new, newest first
    // by `updated` (books updated at the same moment keep their list order).
    [[nodiscard]] BookPtr bookById(const QString &bookId) const;
    [[nodiscard]] QList<BookPtr> booksOf(const std::optional<QString> &childId) const;
    [[nodiscard]] QList<BookPtr> myBooks() const;
    // The most recently updated draft of the active child.
    [[nodiscard]] BookPtr currentDraft() const;
    [[nodiscard]] QList<BookPtr> finishedBooks() const;
    // Finished books updated within the last 7 days.
    [[nodiscard]] int booksThisWeek(const std::optional<QString> &childId) const;
    [[nodiscard]] QSet<QString> earnedFor(const QString &childId) const;

    // Reloads the active child's books (merging drafts) and stickers, then
    // notifies, saves and writes the drafts still dirty. The child is the one
    // active when it starts, whatever happens meanwhile. Nothing without an
    // Api or a child. A failure reaches the caller.
    QCoro::Task<> refreshBooks();

    // ---- drafts (app_state_drafts.cpp)
    // POST /drafts for the active child; demonstration: createDraft. Without
    // an active child both throw ApiError (kRefusedStatus, "no_active_child").
    QCoro::Task<BookPtr> startDraft(bool mini);
    BookPtr createDraft(bool mini);
    // POST /drafts/{id}/complete (the same idempotency key on every retry);
    // demonstration: completeBook. Yields the stickers just earned, in order;
    // ids the sticker table does not know are counted but not shown.
    QCoro::Task<QList<Collectible>> finishBook(BookPtr draft, QString title);
    QList<Collectible> completeBook(const BookPtr &draft, const QString &title);
    // A sequel or new-ending draft of a finished book of the active child
    // with pages; anything else throws ApiError 409 "请选一本已经讲完的绘本".
    QCoro::Task<BookPtr> forkBook(BookPtr source, ForkMode mode, QString idempotencyKey);
    // Sets the guided opening (server: PUT /drafts/{id}/seed), then persistDraft.
    QCoro::Task<> selectStorySeed(BookPtr draft, StorySeed seed);
    // A mini draft becomes a full one; anything else is left alone.
    QCoro::Task<> expandMiniDraft(BookPtr draft);

    // ---- favourites and the parent's edits (app_state_books.cpp)
    // Optimistic; a server failure puts back the value the book had before
    // (unless a later call changed it again) and is not passed on.
    QCoro::Task<> setFavorite(BookPtr book, bool favorite);
    // Trimmed; empty throws ApiError 422 "书名不能为空".
    QCoro::Task<> renameBook(QString bookId, QString title);
    // Trimmed; empty throws ApiError 422 "文字不能为空". Takes the server's new
    // narration and timings (none in demonstration mode).
    QCoro::Task<> editPageText(QString bookId, QString pageId, QString text);
    // The server's full version of a book (not stored); demonstration: bookById.
    QCoro::Task<BookPtr> fetchParentBook(QString bookId);
    // Uploads the parent's voice-over; yields its address (demonstration: the path).
    QCoro::Task<std::optional<QString>> saveParentNarration(QString bookId, QString pageId, QString filePath);
    QCoro::Task<> removeParentNarration(QString bookId, QString pageId);
    // DELETE on the server, then deleteRecording.
    QCoro::Task<> removeRecording(QString bookId, QString pageId);
    // Clears a page's kept recording; nothing at all when the page is unknown.
    void deleteRecording(const QString &bookId, const QString &pageId);
    // DELETE on the server, then deleteBook.
    QCoro::Task<> removeBook(QString bookId);
    void deleteBook(const QString &bookId);

    // =====================================================================
    // Devices, sharing, reports, settings and listen sessions (app_state_settings.cpp)
    // =====================================================================

    // A pairing code for a child's device and when it stops working.
    struct PairCode
    {
        QString code;
        QDateTime expiresAt;
        bool operator==(const PairCode &) const = default;
    };

    // The family's devices as the server lists them (keys "id", "kind",
    // "childId", "name", "platform", "appVersion", "online", "lastSeenAt",
    // "state", "todaySeconds", "isThisDevice"). Demonstration: this device only.
    QCoro::Task<QList<QJsonObject>> listDevices();
    // Renames a device or changes who uses it; "childId" (none included) is
    // sent only with the kind "child". Raises devicesRevision. Demonstration: nothing.
    QCoro::Task<> updateDevice(QString id, std::optional<QString> name = std::nullopt,
                               std::optional<QString> kind = std::nullopt,
                               std::optional<QString> childId = std::nullopt);
    // Sends the device to rest; yields whether the command reached it.
    QCoro::Task<bool> deviceCommand(QString id);
    QCoro::Task<> removeDevice(QString id);
    // Demonstration: ApiError 400 "演示模式不能绑定设备，请连接服务端".
    QCoro::Task<PairCode> createPairCode(QString childId);
    // Tells the server what this device shows; fire and forget. A report equal
    // to the last one is dropped (the live channel forgets it on each hello).
    void reportActivity(const QString &activity, const std::optional<QString> &detail = std::nullopt);

    QCoro::Task<QList<ShareItem>> listShares(QString bookId);
    // Yields the link's address. Demonstration: ApiError 0 "演示模式不能生成分享链接".
    QCoro::Task<QString> createShare(QString bookId, bool hideName);
    QCoro::Task<> revokeShare(QString shareId);
    // The parent's feedback reports (keys "kind", "text", "status",
    // "statusText", "reply", "at").
    QCoro::Task<QList<QJsonObject>> myReports();
    QCoro::Task<> sendReport(QString kind, QString text, std::optional<QString> bookId);

    // Stores settings() after the caller changed them in place. When the
    // server refuses them (any ApiError) the settings go back to the last ones
    // it accepted and observers are notified, so nothing refused is kept or
    // saved by a later change; the error reaches the caller.
    QCoro::Task<> saveSettings();
    // The active child's theme; bedtime when none is kept.
    [[nodiscard]] StoryTheme storyTheme() const;
    // Kept per child on this device only (bedtime is not stored).
    QCoro::Task<> setStoryTheme(StoryTheme theme);
    // The picture style of new drafts.
    QCoro::Task<> setArtStyle(ArtStyle style);
    // The theme-music switch.
    QCoro::Task<> setBgmEnabled(bool enabled);

    // Opens a listen session for the active child (kept as listenSession(),
    // nothing notified). ApiError 0 "听故事需要联网" without a backend or child,
    // 403 "现在还不能听故事" when listen mode is off or the limit is reached.
    QCoro::Task<ListenSession> openListenSession();
    // Stops a session on the server (its ApiError is ignored); with clear, the
    // current session is forgotten first when it is this one.
    QCoro::Task<> closeListenSession(ListenSession session, bool clear = true);
    // The parent overview's figures for the active child; none without a
    // backend or child.
    QCoro::Task<std::optional<QJsonObject>> progress();

    [[nodiscard]] int devicesRevision() const { return m_devicesRevision; }
    [[nodiscard]] const std::optional<QString> &lastActivityKey() const { return m_lastActivityKey; }
    [[nodiscard]] const std::optional<ListenSession> &listenSession() const { return m_listenSession; }

    // =====================================================================
    // Draft synchronisation (app_state_draft_sync.cpp)
    // =====================================================================

    // Forwarders to DraftSync (draft_sync.h), made on first use; screens and
    // the story session call only these.
    [[nodiscard]] DraftSync &draftSync() const;
    void persistDraft(BookPtr draft);
    QCoro::Task<> syncDraftResume(BookPtr draft);
    void retryDraftSync();
    QCoro::Task<BookPtr> draftForResume(BookPtr draft);
    void rememberDraftConflict(BookPtr draft);
    QCoro::Task<BookPtr> keepDraftConflict(QString bookId);
    [[nodiscard]] bool hasDraftConflict(const QString &bookId) const;
    [[nodiscard]] static bool hasNewDraftArtwork(const Book &a, const Book &b);
    [[nodiscard]] bool isSyncingDraft(const QString &bookId) const;
    QCoro::Task<> draftSyncSettled(QString bookId);
    void showDraftSaved(BookPtr draft);
    void clearDraftSaveFeedback(const QString &bookId);
    [[nodiscard]] std::optional<DraftSaveFeedback>
    draftSaveFeedbackFor(const std::optional<QString> &returnedDraft = std::nullopt) const;
    [[nodiscard]] std::optional<DraftSaveFeedback> draftSaveFeedback() const { return draftSaveFeedbackFor(); }

    // =====================================================================
    // Live channel (app_state_live.cpp)
    // =====================================================================

    // Opens the live channel once: only with an Api that holds a token and no
    // channel yet. Each hello forgets the last activity report, notifies and
    // reloads the active child's books.
    void startSync();
    // The open channel, or none (demonstration, signed out).
    [[nodiscard]] SyncChannel *syncChannel() const { return m_syncChannel; }
    // At most one reload of a kind (books, everything, device lists) per
    // this many milliseconds, however many events ask for it.
    static constexpr int kLiveReloadIntervalMs = 2000;
    // Whether a reload started by the channel (an event or a hello) runs.
    [[nodiscard]] bool liveReloadRunning() const
    {
        return m_booksReload.running || m_fullReload.running || m_devicesReload.running;
    }
    // Whether one waits for its interval (the project clock must move on).
    [[nodiscard]] bool liveReloadWaiting() const
    {
        return m_booksReload.waiting.isActive() || m_fullReload.waiting.isActive()
               || m_devicesReload.waiting.isActive();
    }

signals:
    // Observers re-read the state (the router's redirect, every screen).
    void notified();
    // Remote commands passed on by the live channel ("rest", "signout").
    void commands(const QString &command);

private:
    // ---- core
    // One step of a full refresh that must not run when the token changed
    // while a reply was in flight (sign-out or another sign-in).
    [[nodiscard]] bool tokenIs(const std::optional<QString> &token) const;
    // The refresh of load(): completes ready when it is over, whatever the outcome.
    QCoro::Task<> startupRefresh(Completion ready);
    void retryStartupRefresh(const std::optional<QString> &token);
    // Reads the state document; see app_state.cpp for what survives a bad one.
    void readStateDocument(const QByteArray &bytes);
    void flushSave();
    void scheduleSave();
    // Builds the document now and hands it to the store's writer; completes
    // when it is on disk. Throws PreferencesError when it cannot be written.
    QCoro::Task<> writeStateDocument();
    static QCoro::Task<> dropFailedSave(QCoro::Task<> writing);
    void noteSaveFailed(const std::exception &error);
    void noteSaveLanded();
    // While the stored document could not be read or backed up: tries again to
    // keep it under kStateBackupKey, and throws PreferencesError when it fails.
    void secureStoredDocument();
    // The kept copy read into a state of its own (no store, no client); none
    // without a copy.
    [[nodiscard]] std::unique_ptr<AppState> readKeptState() const;
    KeptStateGain mergeKeptState(AppState &kept, bool apply);
    // Every field but the device id (and what main gave) back to its initial value.
    void resetToInitial();
    // Puts the unsynced drafts and the conflict copies aside (keptDrafts).
    void keepUnsyncedDrafts();
    // Brings back what was put aside for the children of the signed-in
    // account; true when anything came back.
    bool restoreKeptDrafts();
    QCoro::Task<> storeTokenNow(std::optional<QString> token, std::optional<QString> replaces);
    // Stores the token a sign-in gave; when the store fails the client drops
    // the token again and the failure reaches the caller.
    QCoro::Task<> storeSignInToken(QString token);

    // ---- parental controls
    // The local day of the project clock, YYYY-MM-DD.
    [[nodiscard]] static QString today();
    // (Re)arms the timer that closes parent access when it runs out.
    void armParentAccessExpiry();
    // The active child's seconds today without touching the records (a record
    // of another day counts as 0).
    [[nodiscard]] int activeSecondsToday() const;
    // One step of the usage clock, every second while the process runs.
    void tick();
    // Reports this device's seconds of the active child and keeps the larger total.
    QCoro::Task<> syncUsage();
    [[nodiscard]] static QString hashLocal(const QString &pin);
    // A whole number from a server value (a number or numeric text, rounded
    // down); none for anything else.
    [[nodiscard]] static std::optional<int> wholeNumber(const QJsonValue &value);

    // ---- settings
    // Tells the theme music whether it may play, with the active child's
    // theme, without waiting (app_state_media.cpp).
    void applyBgmSwitch();
    // The settings as stored or as the server last accepted them: what a
    // refused saveSettings() goes back to. Called after every load of settings.
    void settingsAccepted();

    // ---- books
    // The page pageId of the listed book bookId (and that book), or null.
    StoryPage *pageOf(const QString &bookId, const QString &pageId, BookPtr *owner = nullptr);
    // The demonstration fork of source under id.
    BookPtr forkLocally(const Book &source, ForkMode mode, const QString &id);

    // ---- draft synchronisation: load, save, sign-out and dispose reach DraftSync here
    void restoreDraftConflicts(const QJsonObject &copies);  // DraftSync::restoreConflicts
    [[nodiscard]] QJsonObject savedDraftConflicts() const;  // DraftSync::savedConflicts
    void restoreDraftFeedback();                            // DraftSync::restoreFeedback
    void resetDraftSync();                                  // DraftSync::reset
    void cancelDraftSyncTimers();                           // DraftSync::cancelTimers

    // ---- live channel
    // Closes the channel for good and forgets it (sign-out).
    void stopSync();
    // The channel takes a renewed token (used from its next connection).
    void setSyncToken(const QString &token);
    void onSyncHello();
    // Reacts to one event of the channel; never throws.
    QCoro::Task<> onSyncEvent(QJsonObject event);
    // Runs a reload started by an event: 401 signs out, other failures are dropped.
    QCoro::Task<> reloadForEvent(QCoro::Task<> reload);
    // What the channel's events make this device do again: read the active
    // child's books, read everything, or have the device lists read again
    // (devicesRevision). Each kind runs at most once per kLiveReloadIntervalMs
    // and one at a time; an event that asks while a run of its kind goes on,
    // or within the interval after one began, is served by one more run that
    // starts after it, so a flood of events costs one run per interval and
    // the last change is never missed.
    enum class LiveReload { books, everything, devices };
    struct LiveReloadSlot
    {
        bool running = false;
        bool again = false;      // asked for while running: one more run after it
        bool started = false;    // lastStartMs is set
        qint64 lastStartMs = 0;  // monotonic
        ClockTimer waiting;      // the next run, held back to keep the interval
    };
    [[nodiscard]] LiveReloadSlot &liveReloadSlot(LiveReload kind);
    // Asks for a run of that kind (never throws; a run logs its own failure).
    void requestLiveReload(LiveReload kind);
    void scheduleLiveReload(LiveReload kind);
    QCoro::Task<> runLiveReload(LiveReload kind);
    // Drops the runs still waiting (sign-out): nothing reloads for a closed channel.
    void cancelLiveReloads();
    LiveReloadSlot m_booksReload;
    LiveReloadSlot m_fullReload;
    LiveReloadSlot m_devicesReload;
    // An earlier connection of the current channel said hello: a later hello
    // is a reconnection, after which events may have been missed.
    bool m_syncHelloSeen = false;

    // ---- media switches (app_state_media.cpp)
    // The sound effects' switch.
    void applySoundSwitch(bool on);
    // Whether the narrators speak everything with the system voice.
    void applyVoicePreference(bool preferred);
    // The music switch with the active child's theme, awaited.
    QCoro::Task<> switchMusic();

    MediaSwitches m_media;

    // ===== fields, in the order of the state's table =====
    ReleaseConfig m_config;
    QPointer<Api> m_api;
    TokenStore m_tokenStore;
    // The end of the chain of token writes; each write waits for the one before.
    std::shared_ptr<TokenWriteLink> m_tokenWrites;
    QJsonObject m_serverConfig;
    PreferencesStore *m_prefs = nullptr;
    QRandomGenerator m_random;
    DraftSync *m_draftSync = nullptr;  // made on first use, a QObject child of this
    std::optional<QString> m_phone;
    bool m_terms = false;
    bool m_voice = false;
    std::optional<QDateTime> m_consentAt;
    bool m_intro = false;
    QStringList m_micCoach;  // an ordered set of child ids
    std::optional<bool> m_hasPin;
    QString m_deviceId;
    std::optional<QString> m_boundChildId;
    std::optional<QJsonObject> m_device;
    SyncChannel *m_syncChannel = nullptr;  // a QObject child of this while open
    bool m_restRequested = false;
    int m_devicesRevision = 0;
    // (the command stream is the commands() signal)
    std::optional<QString> m_lastActivityKey;
    std::optional<QString> m_pinHash;
    QList<Child> m_children;
    std::optional<QString> m_activeChildId;
    QMap<QString, StoryTheme> m_storyThemes;
    ArtStyle m_artStyle = ArtStyle::watercolor;
    bool m_bgmEnabled = false;
    QList<BookPtr> m_books;
    QJsonObject m_keptDrafts;
    QMap<QString, QSet<QString>> m_collect;
    QMap<QString, Usage> m_usage;
    ParentSettings m_settings;
    std::optional<ListenSession> m_listenSession;
    bool m_online = true;
    bool m_demoMicPermission = true;
    std::optional<QDateTime> m_extensionUntil;
    int m_extensionMinutes = 0;
    std::optional<QDateTime> m_parentAccessUntil;
    bool m_inChildArea = false;
    bool m_appResumed = true;
    bool m_limitNotice = false;
    ClockTimer m_ticker;
    // Closes parent access at m_parentAccessUntil.
    ClockTimer m_parentAccessTimer;
    // The re-check for closing the account, good until then (not stored).
    std::optional<QDateTime> m_reverifiedUntil;
    ClockTimer m_reverifyTimer;

    // ---- bookkeeping of the parental controls and settings
    ParentSettings m_acceptedSettings;

    // ---- bookkeeping of this implementation (not state)
    bool m_startupRefreshRunning = false;
    int m_startupRetryMs = kStartRefreshRetryFirstMs;
    ClockTimer m_startupRetry;
    bool m_storedStateDamaged = false;
    std::optional<QString> m_signOutNotice;
    bool m_savePending = false;
    // The stored document could not be read, or not backed up: writing over
    // it would lose it, so saves fail until secureStoredDocument() succeeds.
    bool m_saveBlocked = false;
    // The bytes still to be kept under kStateBackupKey (none: read them again).
    std::optional<QByteArray> m_unsavedBackup;
    // A write was handed to the store's worker: finishWrites() waits for it.
    bool m_handedOver = false;
    // Writes handed over whose outcome has not come back.
    int m_writesInFlight = 0;
    std::optional<WriteFailure> m_saveFailure;
    quint64 m_saveFailureSerial = 0;
    ClockTimer m_saveRetry;
    // Size of the last document, reserved up front so a save does not regrow its text.
    mutable qsizetype m_lastDocumentSize = 0;
    // Each book's stored text from the last save: a save writes only changed books.
    mutable BookTextCache m_bookText;
};
