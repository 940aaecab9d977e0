#include "core/audio_cache.h"

#include "core/cache_download.h"
#include "core/cache_folder.h"
#include "core/cache_place.h"
#include "core/cache_key.h"
#include "core/shared_result.h"
#include "data/book.h"
#include "widgets/media_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QStringList>

namespace {

using FileResult = SharedResult<std::optional<QString>>;

const QLatin1String kAudioSuffix(".audio");

struct AudioCacheState
{
    QHash<QString, QString> known;       // key -> file
    QHash<QString, FileResult> inflight;  // key -> the running download
    CachePlace place{QStringLiteral("audio_cache")};
};

AudioCacheState &state()
{
    static AudioCacheState s;
    return s;
}

// Empty when the folder cannot be known (no standard directories).
QString folder()
{
    return state().place.folder();
}

QNetworkAccessManager *network()
{
    return state().place.network();
}

bool isHttp(const QString &value)
{
    return value.startsWith(QLatin1String("http"));
}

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

void forgetPath(const QString &path)
{
    QHash<QString, QString> &known = state().known;
    for (auto it = known.begin(); it != known.end();) {
        if (it.value() == path)
            it = known.erase(it);
        else
            ++it;
    }
}

// Keeps the result of a running download and answers its waiters whatever
// the download's end: the key leaves the in-flight map first, so a waiter
// that asks again starts afresh.
QCoro::Task<> runDownload(QCoro::Task<std::optional<QString>> download, QString key, FileResult result)
{
    std::optional<QString> file;
    try {
        file = co_await std::move(download);
    } catch (...) {
        file.reset();
    }
    AudioCacheState &s = state();
    const auto it = s.inflight.constFind(key);
    if (it != s.inflight.cend() && it->sameAs(result))
        s.inflight.erase(it);
    result.set(file);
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
    const std::optional<QString> key = keyOf(url);
    if (!key)
        return std::nullopt;
    AudioCacheState &s = state();
    const auto known = s.known.constFind(*key);
    if (known != s.known.cend() && QFileInfo::exists(*known))
        return *known;
    const std::optional<QString> file = CacheFolder::fileFor(folder(), *key);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    s.known.insert(*key, *file);
    return file;
}

QCoro::Task<std::optional<QString>> AudioCache::fetch(QString url)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        co_return std::nullopt;
    AudioCacheState &s = state();
    FileResult result;
    const auto running = s.inflight.constFind(*key);
    if (running != s.inflight.cend()) {
        result = *running;
    } else {
        s.inflight.insert(*key, result);
        auto work = download(url, *key);
        auto runner = runDownload(std::move(work), *key, result);
        Q_UNUSED(runner);  // runs on by itself; dropping the handle does not stop it
    }
    std::optional<QString> file = co_await result;
    co_return file;
}

bool AudioCache::remove(const QString &url)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        return true;
    const std::optional<QString> file = lookup(url);
    state().known.remove(*key);
    return !file || QFile::remove(*file) || !QFileInfo::exists(*file);
}

QCoro::Task<std::optional<QString>> AudioCache::download(QString url, QString key)
{
    if (std::optional<QString> cached = lookup(url))
        co_return cached;
    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        co_return std::nullopt;
    auto get = CacheDownload::get(network(), *parsed, kTimeoutMs);
    const std::optional<QByteArray> body = co_await std::move(get);
    if (!body)
        co_return std::nullopt;
    const QString dir = folder();
    const std::optional<QString> file = CacheFolder::store(dir, key, *body);
    if (!file)
        co_return std::nullopt;
    state().known.insert(key, *file);
    CacheFolder::scheduleEviction(dir, kCapBytes, kTargetBytes, forgetPath);
    co_return file;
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
    return !book.pages.isEmpty();
}

void AudioCache::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    AudioCacheState &s = state();
    s.place.configureForTests(testFolder, testNetwork);
    s.known.clear();
    s.inflight.clear();
}
