/*
 * Runs one GET as a coroutine that waits once, for the end of the reply. A ReplyBody and a timer
 * are attached before the wait, so size and time are limited while it lasts. Afterwards the size,
 * the reply's error and the status are tested in turn, and the body is taken only when all three
 * pass.
 */
#include "core/cache_download.h"

#include "base/clock.h"
#include "base/log.h"
#include "data/reply_body.h"
#include "data/reply_finished.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

namespace {

// Error pages are never stored: they need no more than a glance.
constexpr qint64 kCacheErrorReplyBytes = 16 * 1024;

}  // namespace

QCoro::Task<std::optional<QByteArray>> CacheDownload::get(QNetworkAccessManager *network, QUrl url, int timeoutMs,
                                                          qint64 maxBytes)
{
    if (!network)
        co_return std::nullopt;
    QNetworkRequest request(url);
    QPointer<QNetworkReply> reply = network->get(request);
    if (!reply)
        co_return std::nullopt;
    QPointer<ReplyBody> body = new ReplyBody(reply, maxBytes, kCacheErrorReplyBytes);
    // An abort ends the reply, so a time-out resumes the wait below and leaves through the error
    // test.
    ClockTimer timer = Clock::instance().singleShot(timeoutMs, reply, [reply] {
        if (reply && !reply->isFinished())
            reply->abort();
    });
    ReplyFinished ended{reply};
    co_await ended;
    timer.cancel();
    // The event loop ran meanwhile and may have destroyed the reply, for example with its network
    // manager.
    if (!reply || !body)
        co_return std::nullopt;
    reply->deleteLater();
    // Tested before the error, because an aborted reply also reports one and would leave without
    // this log line.
    if (body->tooLarge()) {
        qCDebug(lcCore).noquote() << "download refused: longer than" << maxBytes << "bytes";
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return std::nullopt;
    QByteArray bytes = body->take();
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}
