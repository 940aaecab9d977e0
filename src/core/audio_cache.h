#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;
struct Book;

// The process-wide disk cache of narration audio, the parent's voice-overs
// and the child's recordings, in "<application support>/audio_cache".
// Static members only; the files are kept by a CacheStore
// (core/cache_store.h). No operation reports an error: a failure is "no file"
// or false. Concurrent fetches of one key share one download. After each
// stored file the folder is trimmed to 96 MiB once it holds more than 120 MiB,
// oldest first. Only closing the account empties the whole cache (clear()).
class AudioCache
{
public:
    AudioCache() = delete;

    static constexpr int kTimeoutMs = 25'000;
    // The longest audio file downloaded (a narration, a voice-over, a child's
    // take are a few MiB at most); a longer one is refused and not stored.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr qint64 kCapBytes = 125'829'120;     // 120 MiB
    static constexpr qint64 kTargetBytes = 100'663'296;  // 96 MiB

    // A backend media URL (".../media/<id>") gives "<id>.audio", so
    // re-signed URLs of one object share a file; any other http(s) URL gives
    // "aud-" + SHA-256 of the URL without "exp", "sig" and fragment +
    // ".audio". None for anything else.
    [[nodiscard]] static std::optional<QString> keyOf(const QString &url);
    // The cached file; never downloads.
    [[nodiscard]] static std::optional<QString> lookup(const QString &url);
    // The cached file, downloaded first when needed (25 s time-out).
    static QCoro::Task<std::optional<QString>> fetch(QString url);
    // Deletes the cached file of url, if any (a deleted recording must not
    // play again from the cache). False when a file stays behind.
    static bool remove(const QString &url);
    // Empties the cache (closing the account): downloads already running give
    // none. A call made while a clear runs joins that clear.
    static QCoro::Task<> clear();
    // Gives up the downloads running, as the application quits.
    static void abortDownloads();

    // Fetches, one after the other, every http picture (cover first, then the
    // pages) through the picture cache and every http audio file of the
    // pages; true only when all of them are now cached.
    static QCoro::Task<bool> cacheBookOffline(Book book);
    // True when the book has pages and each page's http picture and
    // narration are cached (cover, voice-overs and recordings are not
    // looked at).
    [[nodiscard]] static bool isBookCachedOffline(const Book &book);

    // Test hook: a folder and a network client of the test's own in place of
    // the application-support folder and the cache's client (nullptr and an
    // empty folder restore them). Forgets what the cache remembered and the
    // folder it resolved, so a test's own standard directories take effect.
    static void configureForTests(const QString &folder, QNetworkAccessManager *network);
};
