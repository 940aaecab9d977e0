#pragma once

#include "data/api_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Query entries in the order they are written; they replace any query in the path.
using ApiQuery = QList<QPair<QString, QString>>;

// The client of the backend's REST interface: JSON over HTTPS under one base URL.
//
// Every request yields the reply body decoded as JSON (an object, a list, a
// scalar; Null for an empty body) or throws ApiError. The time-out covers the
// whole exchange (connecting, sending and reading the reply), not inactivity,
// and runs on the project clock. The client never retries.
//
// Header values (token, parent session, device id) are read when a request is
// built. Nothing here logs a header, token or body. A 401 answer to a request
// that carried a sign-in token is also announced (sessionRefused), so the
// application can sign in again whichever screen asked.
class Api : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr int kIntroReplyTimeoutMs = 10000;
    static constexpr int kCompleteDraftTimeoutMs = 50000;
    static constexpr int kDraftResumeTimeoutMs = 4000;
    static constexpr int kTtsTimeoutMs = 4000;
    // The longest reply body read: a reply that announces or delivers more is
    // aborted and fails with code "reply_too_large" (an error reply that long
    // fails as one without detail, "请求失败").
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxErrorReplyBytes = 64 * 1024;

    // Sent by sign-in, pairing and device registration: this computer's model
    // and its operating system as the running system reports them, and the
    // application's version.
    [[nodiscard]] static QString deviceName();
    [[nodiscard]] static QString platform();
    static const QString kAppVersion;  // "1.0.0"

    // baseUrl loses any trailing "/". A base URL that is neither https nor
    // http on a loopback address is kept but refused at every request.
    explicit Api(const QString &baseUrl, QObject *parent = nullptr);
    ~Api() override;

    // For good, as the application quits: every request in flight is given
    // up (its task ends now with the network failure, status 0, while what
    // it touches still stands), and every later request fails so at once,
    // unsent.
    void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }
    [[nodiscard]] QNetworkAccessManager *client() const { return m_client; }
    // https anywhere; plain http only on a loopback address.
    [[nodiscard]] static bool isAcceptedBaseUrl(const QUrl &url);

    [[nodiscard]] const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    [[nodiscard]] const std::optional<QString> &parentSession() const { return m_parentSession; }
    void setParentSession(std::optional<QString> session) { m_parentSession = std::move(session); }
    [[nodiscard]] const std::optional<QString> &deviceId() const { return m_deviceId; }
    void setDeviceId(std::optional<QString> deviceId) { m_deviceId = std::move(deviceId); }

    // ---- requests. path begins with "/" and may carry its own query; ids in
    // it must come from segment(). parent marks a request of the parent area
    // (it carries "X-Parent-Session" when a session is open).
    QCoro::Task<QJsonValue> get(QString path, bool parent = false, std::optional<ApiQuery> query = std::nullopt);
    // Without a body the request sends "{}".
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonObject> body = std::nullopt, bool parent = false,
                                 std::optional<int> timeoutMs = std::nullopt);
    QCoro::Task<QJsonValue> put(QString path, QJsonObject body, bool parent = false,
                                std::optional<int> timeoutMs = std::nullopt);
    QCoro::Task<QJsonValue> patch(QString path, QJsonObject body, bool parent = false);
    // DELETE, always a parent request ("delete" itself is a C++ keyword; the
    // name follows QNetworkAccessManager::deleteResource).
    QCoro::Task<QJsonValue> deleteResource(QString path);

    // ---- multipart uploads (form data, the file as "audio/wav" under its own
    // file name). The reply must be a JSON object. A file that cannot be read
    // throws std::runtime_error before anything is sent.
    QCoro::Task<QJsonObject> uploadRecording(QString draftId, int pageIndex, QString filePath);
    QCoro::Task<QJsonObject> uploadParentNarration(QString bookId, QString pageId, QString filePath);
    QCoro::Task<QJsonObject> introReply(QString filePath);

    // One id as one percent-encoded path segment ("a/b" gives "a%2Fb").
    // Throws ApiError (kRefusedStatus, "请求失败", code "invalid_id") for an empty
    // id, "." or "..", which would change the path's meaning.
    [[nodiscard]] static QString segment(const QString &id);
    // The reply body as JSON: Null for an empty body, a bare scalar too;
    // nullopt when it is not UTF-8 JSON.
    [[nodiscard]] static std::optional<QJsonValue> decodeBody(const QByteArray &body);

    // ---- endpoints of the backend: method, path, parent marking and time-out
    // in one place. Bodies and replies are the JSON the callers build and read.
    // Sign-in and account
    QCoro::Task<QJsonValue> authSms(QJsonObject body);
    QCoro::Task<QJsonValue> authLogin(QJsonObject body);
    QCoro::Task<QJsonValue> authPair(QJsonObject body);
    QCoro::Task<QJsonValue> config();
    QCoro::Task<QJsonValue> me();
    QCoro::Task<QJsonValue> registerDevice(QJsonObject body);
    QCoro::Task<QJsonValue> exportAccount();
    QCoro::Task<QJsonValue> closeAccount(QJsonObject body = {});
    // Parental PIN and parent session
    QCoro::Task<QJsonValue> pinStatus();
    QCoro::Task<QJsonValue> setupPin(QJsonObject body);
    QCoro::Task<QJsonValue> changePin(QJsonObject body);
    QCoro::Task<QJsonValue> sendPinResetSms(QJsonObject body = {});
    QCoro::Task<QJsonValue> resetPin(QJsonObject body);
    QCoro::Task<QJsonValue> parentSessionByPin(QJsonObject body);
    QCoro::Task<QJsonValue> reportUsage(QString childId, QJsonObject body);
    // Children, books and pages
    QCoro::Task<QJsonValue> createChild(QJsonObject body);
    QCoro::Task<QJsonValue> updateChild(QString childId, QJsonObject body);
    QCoro::Task<QJsonValue> deleteChild(QString childId);
    QCoro::Task<QJsonValue> childBooks(QString childId);
    QCoro::Task<QJsonValue> childCollectibles(QString childId);
    QCoro::Task<QJsonValue> createDraft(QJsonObject body);
    QCoro::Task<QJsonValue> selectDraftSeed(QString draftId, QJsonObject body);
    QCoro::Task<QJsonValue> expandDraft(QString draftId, QJsonObject body = {});
    QCoro::Task<QJsonValue> completeDraft(QString draftId, QJsonObject body = {});
    QCoro::Task<QJsonValue> forkBook(QString bookId, QJsonObject body);
    QCoro::Task<QJsonValue> setBookFavorite(QString bookId, QJsonObject body);
    QCoro::Task<QJsonValue> renameBook(QString bookId, QJsonObject body);
    QCoro::Task<QJsonValue> deleteBook(QString bookId);
    QCoro::Task<QJsonValue> parentBook(QString bookId);
    QCoro::Task<QJsonValue> editPageText(QString pageId, QJsonObject body);
    QCoro::Task<QJsonValue> deletePageRecording(QString pageId);
    QCoro::Task<QJsonValue> deleteParentNarration(QString bookId, QString pageId);
    // Devices, sharing, reports, settings and listening
    QCoro::Task<QJsonValue> childProgress(QString childId, QString localDate);
    QCoro::Task<QJsonValue> reportDeviceState(QJsonObject body);
    QCoro::Task<QJsonValue> parentDevices(QString localDate);
    QCoro::Task<QJsonValue> updateDevice(QString deviceId, QJsonObject body);
    QCoro::Task<QJsonValue> deleteDevice(QString deviceId);
    QCoro::Task<QJsonValue> deviceCommand(QString deviceId, QJsonObject body);
    QCoro::Task<QJsonValue> createPairCode(QJsonObject body = {});
    QCoro::Task<QJsonValue> bookShares(QString bookId);
    QCoro::Task<QJsonValue> createShare(QString bookId, QJsonObject body = {});
    QCoro::Task<QJsonValue> revokeShare(QString shareId);
    QCoro::Task<QJsonValue> reports();
    QCoro::Task<QJsonValue> sendReport(QJsonObject body);
    QCoro::Task<QJsonValue> saveSettings(QJsonObject body);
    QCoro::Task<QJsonValue> openListenSession(QJsonObject body = {});
    QCoro::Task<QJsonValue> stopListenSession(QString sessionId, QJsonObject body = {});
    QCoro::Task<QJsonValue> listenChapter(QString sessionId, int seq, QJsonObject body = {});
    // Drafts and the story service
    QCoro::Task<QJsonValue> draft(QString draftId);
    QCoro::Task<QJsonValue> putDraftResume(QString draftId, QJsonObject body);
    QCoro::Task<QJsonValue> copyDraft(QString draftId, QJsonObject body);
    QCoro::Task<QJsonValue> draftIdeas(QString draftId, int pageIndex);
    QCoro::Task<QJsonValue> ideaUsed(QString draftId, QJsonObject body);
    QCoro::Task<QJsonValue> draftTitles(QString draftId);
    QCoro::Task<QJsonValue> transcribe(QString draftId, QJsonObject body);
    QCoro::Task<QJsonValue> putDraftPage(QString draftId, int pageIndex, QJsonObject body);
    QCoro::Task<QJsonValue> submitPageJob(QString pageId, QJsonObject body = {});
    QCoro::Task<QJsonValue> job(QString jobId);
    // kTtsTimeoutMs for a line about to be spoken, the default while warming up.
    QCoro::Task<QJsonValue> tts(QJsonObject body, int timeoutMs = kTtsTimeoutMs);

signals:
    // The server refused the sign-in token a request carried (status 401).
    // Emitted before that request's ApiError reaches its caller.
    void sessionRefused(const QString &token);

private:
    enum class Body { Json, Multipart };
    [[nodiscard]] QUrl urlFor(const QString &path, const std::optional<ApiQuery> &query) const;
    void addHeaders(QNetworkRequest &request, Body body, bool parent) const;
    // Refuses a request that must not be sent: an unsafe path or header, a
    // refused base URL, or any request once closed.
    void refuseUnsafe(const QString &path) const;
    QCoro::Task<QJsonValue> send(QByteArray method, QString path, std::optional<QByteArray> body, bool parent,
                                 std::optional<ApiQuery> query, int timeoutMs);
    QCoro::Task<QJsonObject> upload(QString path, QByteArray fileField, QString filePath, ApiQuery fields, bool parent,
                                    int timeoutMs);
    // Waits for the reply under the overall time-out and maps its outcome.
    // Yields the status and the decoded body of a reply below 400.
    static QCoro::Task<std::pair<int, QJsonValue>> finish(QNetworkReply *reply, int timeoutMs);
    // finish(), announcing a refused sign-in token of the request.
    QCoro::Task<std::pair<int, QJsonValue>> finished(QNetworkRequest request, QNetworkReply *reply, int timeoutMs);

    QString m_baseUrl;
    bool m_baseAccepted = false;
    bool m_closed = false;
    QNetworkAccessManager *m_client = nullptr;
    std::optional<QString> m_token;
    std::optional<QString> m_parentSession;
    std::optional<QString> m_deviceId;
};
