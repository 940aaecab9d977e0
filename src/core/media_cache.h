#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

// The process-wide disk cache of pictures (page illustrations, covers,
// listen-library images) in "<application support>/media". Static members
// only. No operation reports an error: a failure is "no file".
//
// Concurrent fetches of one key share one download. A clear (at account
// close) cannot be undone by downloads that were already running: each
// download remembers the generation it started in and gives none once a
// clear moved it on. After each stored file the folder is trimmed to 120 MiB
// once it holds more than 150 MiB, oldest first.
//
// Decoded pictures of cache files live in QPixmapCache under keys that begin
// with decodedKey(file); the cache drops them when it replaces or deletes the
// file (the key changes then, so copies decoded at any size go too). The files
// themselves are kept by a CacheStore (core/cache_store.h).
class MediaCache
{
public:
    MediaCache() = delete;

    static constexpr int kTimeoutMs = 30'000;
    // The longest picture downloaded (an illustration is well under 2 MiB);
    // a longer one is refused and not stored.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr qint64 kCapBytes = 157'286'400;     // 150 MiB
    static constexpr qint64 kTargetBytes = 125'829'120;  // 120 MiB

    // A backend media URL (".../media/<id>") gives "<id>"; any other http(s)
    // URL gives "url-" + SHA-256 of the URL without its fragment (and, for a
    // listen-library image only, without "exp" and "sig"). None otherwise.
    [[nodiscard]] static std::optional<QString> keyOf(const QString &url);
    // The file remembered for the URL's key; never touches the disk.
    [[nodiscard]] static std::optional<QString> knownFile(const QString &url);
    // True for a URL without a key (an asset picture) and for a cached one.
    [[nodiscard]] static bool isCached(const QString &url);
    // The cached file, downloaded when needed (30 s time-out). unreadable is
    // a file of this cache that the caller could not decode: it is dropped
    // from the decoded pictures and downloaded again even though it exists.
    static QCoro::Task<std::optional<QString>> fetch(QString url, std::optional<QString> unreadable = std::nullopt);
    // Fetches the URLs one after the other; results are dropped.
    static QCoro::Task<> prefetch(QStringList urls);
    // Empties the cache. A call made while a clear runs joins that clear.
    static QCoro::Task<> clear();

    // Gives up the downloads running, as the application quits.
    static void abortDownloads();

    [[nodiscard]] static int generation();
    [[nodiscard]] static bool isClearing();
    // The QPixmapCache key of a cache file's decoded picture (the start of the
    // keys of its copies decoded at other sizes).
    [[nodiscard]] static QString decodedKey(const QString &file);

    // Test hook: a folder and a network client of the test's own in place of
    // the application-support folder and the cache's client (nullptr and an
    // empty folder restore them). Forgets what the cache remembered and the
    // folder it resolved, so a test's own standard directories take effect.
    static void configureForTests(const QString &folder, QNetworkAccessManager *network);
};
