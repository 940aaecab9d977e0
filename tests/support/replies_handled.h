#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// The replies of one network client, seen from a test. A reply is a child of
// the client that made it until its caller is done with it (every caller
// deleteLater()s its reply once it has read it), so "no replies left" means
// every request the client sent has been answered and the answer handled.

// The client's replies still waiting for their answer.
inline int repliesInFlight(const QNetworkAccessManager *network)
{
    int open = 0;
    for (const QNetworkReply *reply : network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        open += reply->isFinished() ? 0 : 1;
    return open;
}

// Spins the event loop until every reply of the client has come back and its
// caller let it go (true), under a watchdog of timeoutMs real milliseconds
// (false). Posted events are delivered first, so a request that a queued call
// would start is sent and waited for too. After it, "nothing more was asked"
// can be checked: whatever was asked has arrived.
[[nodiscard]] inline bool waitForRepliesHandled(const QNetworkAccessManager *network, int timeoutMs = 5000)
{
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [network] { return network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).isEmpty(); }, timeoutMs);
}
