#pragma once

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

// The plain GET the caches use: no extra headers, one time-out over the whole
// exchange on the project clock. Only a 200 with a non-empty body of at most
// maxBytes counts; every failure (status, empty body, time-out, transport
// error, a body announced or delivered longer than maxBytes, which aborts the
// download at once) gives none.
class CacheDownload
{
public:
    CacheDownload() = delete;

    static QCoro::Task<std::optional<QByteArray>> get(QNetworkAccessManager *network, QUrl url, int timeoutMs,
                                                      qint64 maxBytes);
};
