#include "core/cache_download.h"

#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

namespace {

// Resumes when the reply finishes or is destroyed (its manager went away).
struct ReplyEnded
{
    QPointer<QNetworkReply> reply;

    bool await_ready() const noexcept { return !reply || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        auto resume = [handle, connections] {
            QObject::disconnect((*connections)[0]);
            QObject::disconnect((*connections)[1]);
            handle.resume();
        };
        (*connections)[0] = QObject::connect(reply, &QNetworkReply::finished, resume);
        (*connections)[1] = QObject::connect(reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}
};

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
    ReplyEnded ended{reply};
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
