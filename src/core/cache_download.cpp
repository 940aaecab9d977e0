#include "core/cache_download.h"

#include "data/reply_finished.h"
#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

namespace {


}  // namespace

QCoro::Task<std::optional<QByteArray>> CacheDownload::get(QNetworkAccessManager *network, QUrl url, int timeoutMs)
{
    if (!network)
        co_return std::nullopt;
    QNetworkRequest request(url);
    QPointer<QNetworkReply> reply = network->get(request);
    if (!reply)
        co_return std::nullopt;
    ClockTimer timer = Clock::instance().singleShot(timeoutMs, reply, [reply] {
        if (reply && !reply->isFinished())
            reply->abort();
    });
    ReplyFinished ended{reply};
    co_await ended;
    timer.cancel();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    if (body.isEmpty())
        co_return std::nullopt;
    co_return body;
}
