/*
 * Keeps pictures on disk by setting up one CacheStore and forwarding to it. The store calls back
 * into keyOf to turn a URL into its key, and into the forgotten callback when it lets go of a
 * file. That callback ties in the decoded pictures: it raises a per-file revision that decodedKey
 * puts into the QPixmapCache keys.
 */
#include "core/media_cache.h"

#include "core/cache_key.h"
#include "core/cache_store.h"

#include <QHash>
#include <QPixmapCache>

namespace {

// How often each file's decoded pictures were dropped: part of their keys, so
// that pictures decoded from a replaced file (at any size) are found no more.
QHash<QString, int> &mediaDecodedRevisions()
{
    // Nothing here lowers or clears a count, so a file name that is used again does not fall back
    // to an earlier key.
    static QHash<QString, int> revisions;
    return revisions;
}

CacheStore &mediaStore()
{
    static CacheStore store({
        .folderName = QStringLiteral("media"),
        .timeoutMs = MediaCache::kTimeoutMs,
        .capBytes = MediaCache::kCapBytes,
        .targetBytes = MediaCache::kTargetBytes,
        .maxFileBytes = MediaCache::kMaxFileBytes,
        .keyOf = [](const QString &url) { return MediaCache::keyOf(url); },
        .forgotten =
            [](const QString &file) {
                // The removal has to come before the increment, because decodedKey builds the key
                // from the current revision. Copies at other sizes are not removed, only no longer
                // found, until QPixmapCache evicts them.
                QPixmapCache::remove(MediaCache::decodedKey(file));
                ++mediaDecodedRevisions()[file];
            },
    });
    return store;
}

}  // namespace

std::optional<QString> MediaCache::keyOf(const QString &url)
{
    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        return std::nullopt;
    if (std::optional<QString> id = CacheKey::backendMediaId(*parsed))
        return id;
    return QStringLiteral("url-") + CacheKey::hashOf(*parsed, CacheKey::isListenLibraryImage(*parsed));
}

std::optional<QString> MediaCache::knownFile(const QString &url)
{
    return mediaStore().knownFile(url);
}

bool MediaCache::isCached(const QString &url)
{
    return !keyOf(url) || mediaStore().lookup(url).has_value();
}

QCoro::Task<std::optional<QString>> MediaCache::fetch(QString url, std::optional<QString> unreadable)
{
    return mediaStore().fetch(std::move(url), std::move(unreadable));
}

QCoro::Task<> MediaCache::prefetch(QStringList urls)
{
    // The list is a by-value parameter and so lives in the coroutine frame, which keeps these
    // references valid across each co_await.
    for (const QString &url : urls) {
        auto task = fetch(url);
        co_await std::move(task);
    }
}

QCoro::Task<> MediaCache::clear()
{
    return mediaStore().clear();
}

int MediaCache::generation()
{
    return mediaStore().generation();
}

bool MediaCache::isClearing()
{
    return mediaStore().isClearing();
}

QString MediaCache::decodedKey(const QString &file)
{
    const int revision = mediaDecodedRevisions().value(file);
    // For a file a.png the key is media-cache:a.png at first and media-cache:a.png#1 after one
    // drop.
    return QStringLiteral("media-cache:") + file + (revision ? QStringLiteral("#%1").arg(revision) : QString());
}

void MediaCache::abortDownloads()
{
    mediaStore().abortDownloads();
}

void MediaCache::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    mediaStore().configureForTests(testFolder, testNetwork);
}
