#pragma once

#include <QList>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

// co_await ReplyFinished{reply}: resumes when the reply finishes, or when it is
// destroyed unfinished (its manager went away), so that an awaiting request
// never hangs forever.
struct ReplyFinished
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

// Gives up every reply of the client that is still running: each finishes
// at once (OperationCanceledError), so what awaits it runs on now. Done as
// the application quits, while everything still stands: a reply left running
// until its client is destroyed leaves the client's network thread holding
// its part of the request.
inline void abortRunningReplies(QNetworkAccessManager *client)
{
    if (!client)
        return;
    // What runs on after one abort may end another reply.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        replies << reply;
    for (const QPointer<QNetworkReply> &reply : std::as_const(replies)) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}
