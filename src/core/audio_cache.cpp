/*
 * Forwards audio lookups, downloads, removals and clearing to one CacheStore and supplies the rule
 * that turns a URL into a file name. The store is built with that rule and the size and time
 * limits. Work on a whole book sits on top: cacheBookOffline gathers the URLs of cover and pages,
 * then awaits them one at a time, pictures through MediaCache and sounds through this cache.
 * isBookCachedOffline asks the same two caches what they already hold.
 */
#include "core/audio_cache.h"

#include "core/cache_key.h"
#include "core/cache_store.h"
#include "core/media_cache.h"
#include "data/book.h"

#include <QStringList>

namespace {

const QLatin1String kAudioSuffix(".audio");

CacheStore &audioStore()
{
    // A function-local static is built once, on the first call, and not during program start.
    static CacheStore store({
        .folderName = QStringLiteral("audio_cache"),
        .timeoutMs = AudioCache::kTimeoutMs,
        .capBytes = AudioCache::kCapBytes,
        .targetBytes = AudioCache::kTargetBytes,
        .maxFileBytes = AudioCache::kMaxFileBytes,
        .keyOf = [](const QString &url) { return AudioCache::keyOf(url); },
    });
    return store;
}

bool isHttp(const QString &value)
{
    return value.startsWith(QLatin1String("http"));
}

// Drops local assets and repeats but keeps first-seen order: a cover A with page pictures A, B, A
// gives A, B.
void appendOnce(QStringList &list, const QString &value)
{
    if (isHttp(value) && !list.contains(value))
        list.append(value);
}

void appendOnce(QStringList &list, const std::optional<QString> &value)
{
    if (value)
        appendOnce(list, *value);
}

}  // namespace

std::optional<QString> AudioCache::keyOf(const QString &url)
{
    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        return std::nullopt;
    if (const std::optional<QString> id = CacheKey::backendMediaId(*parsed))
        return *id + kAudioSuffix;
    return QStringLiteral("aud-") + CacheKey::hashOf(*parsed, true) + kAudioSuffix;
}

std::optional<QString> AudioCache::lookup(const QString &url)
{
    return audioStore().lookup(url);
}

QCoro::Task<std::optional<QString>> AudioCache::fetch(QString url)
{
    return audioStore().fetch(std::move(url));
}

bool AudioCache::remove(const QString &url)
{
    return audioStore().remove(url);
}

QCoro::Task<> AudioCache::clear()
{
    return audioStore().clear();
}

QCoro::Task<bool> AudioCache::cacheBookOffline(Book book)
{
    QStringList pictures;
    appendOnce(pictures, book.coverAsset());
    for (const StoryPage &page : book.pages)
        appendOnce(pictures, page.illustration);
    QStringList sounds;
    for (const StoryPage &page : book.pages) {
        appendOnce(sounds, page.narr);
        appendOnce(sounds, page.parentNarr);
        appendOnce(sounds, page.recUrl);
    }

    // A failed download only clears this flag and the loops go on, so one missing file does not
    // keep the rest from being fetched. A book without http URLs gives true.
    bool complete = true;
    for (const QString &url : pictures) {
        auto task = MediaCache::fetch(url);
        const std::optional<QString> file = co_await std::move(task);
        if (!file)
            complete = false;
    }
    for (const QString &url : sounds) {
        auto task = fetch(url);
        const std::optional<QString> file = co_await std::move(task);
        if (!file)
            complete = false;
    }
    co_return complete;
}

bool AudioCache::isBookCachedOffline(const Book &book)
{
    for (const StoryPage &page : book.pages) {
        if (isHttp(page.illustration) && !MediaCache::isCached(page.illustration))
            return false;
        if (page.narr && isHttp(*page.narr) && !lookup(*page.narr))
            return false;
    }
    // A book without pages passes the loop untouched; this test makes its answer false.
    return !book.pages.isEmpty();
}

void AudioCache::abortDownloads()
{
    audioStore().abortDownloads();
}

void AudioCache::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    audioStore().configureForTests(testFolder, testNetwork);
}
