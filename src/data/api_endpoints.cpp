// The backend's endpoints, each with its method, path, parent marking and
// time-out. Ids always go through segment(): one encoded path segment each.
// No braced list inside a co_await expression: GCC 12 does not compile one
// there ("array used as initializer"); see tests/unit/tst_coroutine_rules.cpp.
#include "data/api.h"

namespace {
// One arg() call for all ids: an encoded id may itself contain "%2".
QString path(const QString &pattern, const QString &id)
{
    // "/books/%1/fork" with the id "a/b" gives "/books/a%2Fb/fork". segment() throws for an
    // unusable id while the caller is still building its arguments, so nothing is sent; the
    // endpoints are coroutines, so the error surfaces when their task is awaited.
    return pattern.arg(Api::segment(id));
}

QString path(const QString &pattern, const QString &first, const QString &second)
{
    // The first id fills %1 and the second %2. Swapped ids would still make a valid path, so the
    // order at the call matters.
    return pattern.arg(Api::segment(first), Api::segment(second));
}
// Built outside the co_await: GCC 12 does not compile a braced list inside one.
ApiQuery dayQuery(const QString &localDate)
{
    // The date is not checked here. An empty one is still sent, as "localDate=".
    return ApiQuery{{QStringLiteral("localDate"), localDate}};
}
}  // namespace

// ---- sign-in and account

QCoro::Task<QJsonValue> Api::authSms(QJsonObject body)
{
    // Needs no token on this side, but carries one if it is set.
    auto task = post(QLatin1String("/auth/sms"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::authLogin(QJsonObject body)
{
    // The reply is handed back as it came: the caller must pass the token to setToken() before
    // later requests can carry it. With no token set yet, a 401 here is thrown but not announced
    // through sessionRefused.
    auto task = post(QLatin1String("/auth/login"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::authPair(QJsonObject body)
{
    auto task = post(QLatin1String("/auth/pair"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::config()
{
    auto task = get(QLatin1String("/config"));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::me()
{
    auto task = get(QLatin1String("/me"));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::registerDevice(QJsonObject body)
{
    // The path holds "me" in place of an id; the device id travels in the X-Device-Id header, if
    // it has been set.
    auto task = post(QLatin1String("/devices/me"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::exportAccount()
{
    // The second argument of get() is the parent mark; in post(), put() and patch() it comes
    // third, after the body.
    auto task = get(QLatin1String("/account/export"), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::closeAccount(QJsonObject body)
{
    auto task = post(QLatin1String("/account/close"), std::move(body), true);
    co_return co_await std::move(task);
}

// ---- parental PIN and parent session

QCoro::Task<QJsonValue> Api::pinStatus()
{
    // Unmarked, so an open parent session is not sent along.
    auto task = get(QLatin1String("/parent-pin/status"));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::setupPin(QJsonObject body)
{
    // Setting up a PIN is unmarked while changePin() is marked: this one goes out without a
    // session header, the change with it.
    auto task = post(QLatin1String("/parent-pin/setup"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::changePin(QJsonObject body)
{
    auto task = put(QLatin1String("/parent-pin"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::sendPinResetSms(QJsonObject body)
{
    auto task = post(QLatin1String("/parent-pin/sms"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::resetPin(QJsonObject body)
{
    // Like sendPinResetSms(), unmarked, so the reset does not present a parent session even if one
    // is open.
    auto task = post(QLatin1String("/parent-pin/reset"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::parentSessionByPin(QJsonObject body)
{
    // Opens the session that marked requests present. The reply is not stored here:
    // X-Parent-Session is sent once the caller has used setParentSession().
    auto task = post(QLatin1String("/parent-session/pin"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::reportUsage(QString childId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/children/%1/usage"), childId), std::move(body));
    co_return co_await std::move(task);
}

// ---- children, books and pages

QCoro::Task<QJsonValue> Api::createChild(QJsonObject body)
{
    auto task = post(QLatin1String("/children"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::updateChild(QString childId, QJsonObject body)
{
    // patch() takes no time-out, so this and the other PATCH endpoints run under the default of 20
    // seconds.
    auto task = patch(path(QLatin1String("/children/%1"), childId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deleteChild(QString childId)
{
    // deleteResource() sets the parent mark itself, so no flag is passed here or at the other
    // deletions.
    auto task = deleteResource(path(QLatin1String("/children/%1"), childId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::childBooks(QString childId)
{
    // Reading a child's books is unmarked, unlike creating, changing or deleting the child.
    auto task = get(path(QLatin1String("/children/%1/books"), childId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::childCollectibles(QString childId)
{
    auto task = get(path(QLatin1String("/children/%1/collectibles"), childId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::createDraft(QJsonObject body)
{
    auto task = post(QLatin1String("/drafts"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::selectDraftSeed(QString draftId, QJsonObject body)
{
    auto task = put(path(QLatin1String("/drafts/%1/seed"), draftId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::expandDraft(QString draftId, QJsonObject body)
{
    // With the default body the request still sends "{}", not an empty body.
    auto task = post(path(QLatin1String("/drafts/%1/expand"), draftId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::completeDraft(QString draftId, QJsonObject body)
{
    // Allowed 50 seconds instead of the default 20. The parent mark is spelled out as false
    // because the time-out is the argument after it.
    auto task = post(path(QLatin1String("/drafts/%1/complete"), draftId), std::move(body), false,
                     kCompleteDraftTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::forkBook(QString bookId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/books/%1/fork"), bookId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::setBookFavorite(QString bookId, QJsonObject body)
{
    // Marking a favourite is unmarked, while renameBook() on the same book is a parent request.
    auto task = patch(path(QLatin1String("/books/%1/favorite"), bookId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::renameBook(QString bookId, QJsonObject body)
{
    auto task = patch(path(QLatin1String("/books/%1/title"), bookId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deleteBook(QString bookId)
{
    auto task = deleteResource(path(QLatin1String("/books/%1"), bookId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::parentBook(QString bookId)
{
    // Both under "/parent" and marked: the path alone does not add the session header.
    auto task = get(path(QLatin1String("/parent/books/%1"), bookId), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::editPageText(QString pageId, QJsonObject body)
{
    auto task = patch(path(QLatin1String("/pages/%1/text"), pageId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deletePageRecording(QString pageId)
{
    // Marked as a parent request, although uploadRecording() sends its recording without the mark.
    auto task = deleteResource(path(QLatin1String("/pages/%1/recording"), pageId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deleteParentNarration(QString bookId, QString pageId)
{
    // The same path to which uploadParentNarration() posts the file; a change to one must be made
    // to the other.
    auto task = deleteResource(path(QLatin1String("/books/%1/pages/%2/parent-narration"), bookId, pageId));
    co_return co_await std::move(task);
}

// ---- devices, sharing, reports, settings and listening

QCoro::Task<QJsonValue> Api::childProgress(QString childId, QString localDate)
{
    // For child "7" the address ends in "/children/7/progress?localDate=" followed by the encoded
    // date. The query goes separately because urlFor() encodes it.
    const ApiQuery query = dayQuery(localDate);
    auto task = get(path(QLatin1String("/children/%1/progress"), childId), false, query);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::reportDeviceState(QJsonObject body)
{
    auto task = post(QLatin1String("/devices/me/state"), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::parentDevices(QString localDate)
{
    const ApiQuery query = dayQuery(localDate);
    // Takes the same day query as childProgress(), but as a parent request.
    auto task = get(QLatin1String("/parent/devices"), true, query);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::updateDevice(QString deviceId, QJsonObject body)
{
    auto task = patch(path(QLatin1String("/parent/devices/%1"), deviceId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deleteDevice(QString deviceId)
{
    auto task = deleteResource(path(QLatin1String("/parent/devices/%1"), deviceId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::deviceCommand(QString deviceId, QJsonObject body)
{
    // A success means that the server answered below 400; the reply body is passed on without
    // being interpreted.
    auto task = post(path(QLatin1String("/parent/devices/%1/command"), deviceId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::createPairCode(QJsonObject body)
{
    auto task = post(QLatin1String("/parent/pair-codes"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::bookShares(QString bookId)
{
    auto task = get(path(QLatin1String("/books/%1/shares"), bookId), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::createShare(QString bookId, QJsonObject body)
{
    // Shares the path of bookShares(); the method alone tells reading from creating.
    auto task = post(path(QLatin1String("/books/%1/shares"), bookId), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::revokeShare(QString shareId)
{
    // Addressed by the id of the share itself, so the book is not needed.
    auto task = deleteResource(path(QLatin1String("/shares/%1"), shareId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::reports()
{
    auto task = get(QLatin1String("/reports"), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::sendReport(QJsonObject body)
{
    auto task = post(QLatin1String("/reports"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::saveSettings(QJsonObject body)
{
    // One fixed path without an id, so the server has to tell whose settings they are from the
    // headers or the body.
    auto task = put(QLatin1String("/settings"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::openListenSession(QJsonObject body)
{
    // Opening is a parent request, but stopListenSession() and listenChapter() are unmarked and
    // keep working here after the parent session has been cleared.
    auto task = post(QLatin1String("/listen/sessions"), std::move(body), true);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::stopListenSession(QString sessionId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/listen/sessions/%1/stop"), sessionId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::listenChapter(QString sessionId, int seq, QJsonObject body)
{
    // The number becomes text for the second segment: session "s1" and 12 give
    // "/listen/sessions/s1/chapters/12". Its range is not checked.
    auto task = post(path(QLatin1String("/listen/sessions/%1/chapters/%2"), sessionId, QString::number(seq)),
                     std::move(body));
    co_return co_await std::move(task);
}

// ---- drafts and the story service

QCoro::Task<QJsonValue> Api::draft(QString draftId)
{
    auto task = get(path(QLatin1String("/drafts/%1"), draftId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::putDraftResume(QString draftId, QJsonObject body)
{
    // Waits 4 seconds at most. A time-out tells only that no full reply came in time; the server
    // may still have stored the body.
    auto task = put(path(QLatin1String("/drafts/%1/resume"), draftId), std::move(body), false, kDraftResumeTimeoutMs);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::copyDraft(QString draftId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/drafts/%1/copies"), draftId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::draftIdeas(QString draftId, int pageIndex)
{
    ApiQuery query;
    // The index is sent as given, so the first page of a zero-based count appears as
    // "pageIndex=0".
    query.append({QLatin1String("pageIndex"), QString::number(pageIndex)});
    auto task = get(path(QLatin1String("/drafts/%1/ideas"), draftId), false, query);
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::ideaUsed(QString draftId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/drafts/%1/ideas/used"), draftId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::draftTitles(QString draftId)
{
    auto task = get(path(QLatin1String("/drafts/%1/titles"), draftId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::transcribe(QString draftId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/drafts/%1/transcribe"), draftId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::putDraftPage(QString draftId, int pageIndex, QJsonObject body)
{
    // Here the page index is part of the path, while draftIdeas() sends it in the query.
    auto task = put(path(QLatin1String("/drafts/%1/pages/%2"), draftId, QString::number(pageIndex)), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::submitPageJob(QString pageId, QJsonObject body)
{
    auto task = post(path(QLatin1String("/pages/%1/jobs"), pageId), std::move(body));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::job(QString jobId)
{
    // Asks once and returns what the server says at that moment; a caller that waits for the job
    // to end has to ask again itself.
    auto task = get(path(QLatin1String("/jobs/%1"), jobId));
    co_return co_await std::move(task);
}

QCoro::Task<QJsonValue> Api::tts(QJsonObject body, int timeoutMs)
{
    // The value given is used as it is, even 0: post() falls back to the default only when it gets
    // no time-out at all.
    auto task = post(QLatin1String("/tts"), std::move(body), false, timeoutMs);
    co_return co_await std::move(task);
}
