/*
 * Keeps downloaded media as files in a cache folder and finds them again by a key made from the
 * address. fetch() joins the running download of a key or starts one: download() looks in memory,
 * then on disk, then on the network, and runDownload() hands the outcome to the waiters. All of it
 * shares one static state without a lock, so calls belong on one thread. A wipe raises the
 * generation number, and a download that finds a different number after waiting ends without a
 * file.
 */
#include "widgets/media_cache.h"

#include "core/cache_download.h"
#include "core/cache_folder.h"
#include "core/cache_place.h"
#include "core/cache_key.h"
#include "core/shared_result.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPixmapCache>

namespace {

using FileResult = SharedResult<std::optional<QString>>;

struct MediaCacheState
{
    QHash<QString, QString> known;        // key -> file
    QHash<QString, FileResult> inflight;  // key -> the running download
    int generation = 0;
    // Stores write and rename synchronously on the event loop, so no store is
    // ever pending when a wipe starts; the wipe has no writes to wait for.
    std::optional<SharedResult<bool>> clearing;
    CachePlace place{QStringLiteral("media")};
};

MediaCacheState &state()
{
    static MediaCacheState s;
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

void forgetPath(const QString &path)
{
    // The map is keyed by cache key, so a path has to be searched for among the values. Eviction
    // calls this for its files, and the decoded picture goes with the entry.
    QHash<QString, QString> &known = state().known;
    for (auto it = known.begin(); it != known.end();) {
        if (it.value() == path)
            it = known.erase(it);
        else
            ++it;
    }
    QPixmapCache::remove(MediaCache::decodedKey(path));
}

// Answers the waiters of one download whatever its end. After a wipe the
// in-flight map belongs to the new generation and is left alone.
QCoro::Task<> runDownload(QCoro::Task<std::optional<QString>> download, QString key, int generation,
                          FileResult result)
{
    std::optional<QString> file;
    // An exception becomes an empty result; letting it through would leave the waiters suspended
    // for good.
    try {
        file = co_await std::move(download);
    } catch (...) {
        file.reset();
    }
    MediaCacheState &s = state();
    if (s.generation == generation) {
        const auto it = s.inflight.constFind(key);
        if (it != s.inflight.cend() && it->sameAs(result))
            s.inflight.erase(it);
    }
    // Set after the entry is gone, so that a waiter who fetches again at once starts a new
    // download instead of joining this finished one.
    result.set(file);
}

}  // namespace

std::optional<QString> MediaCache::keyOf(const QString &url)
{
    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        return std::nullopt;
    // A backend media id serves as the key by itself; other addresses are hashed and marked with a
    // prefix.
    if (std::optional<QString> id = CacheKey::backendMediaId(*parsed))
        return id;
    return QStringLiteral("url-") + CacheKey::hashOf(*parsed, CacheKey::isListenLibraryImage(*parsed));
}

std::optional<QString> MediaCache::knownFile(const QString &url)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        return std::nullopt;
    // Looks in memory only. A file from an earlier run shows up here once isCached() or fetch()
    // has found it on disk.
    const MediaCacheState &s = state();
    const auto it = s.known.constFind(*key);
    if (it == s.known.cend())
        return std::nullopt;
    return *it;
}

bool MediaCache::isCached(const QString &url)
{
    const std::optional<QString> key = keyOf(url);
    // fetch() can do nothing for an address without a key, so it is not reported as still to be
    // loaded.
    if (!key)
        return true;
    MediaCacheState &s = state();
    if (s.known.contains(*key))
        return true;
    const std::optional<QString> file = CacheFolder::fileFor(folder(), *key);
    if (!file || !QFileInfo(*file).isFile())
        return false;
    s.known.insert(*key, *file);
    return true;
}

QCoro::Task<std::optional<QString>> MediaCache::fetch(QString url, std::optional<QString> unreadable)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        co_return std::nullopt;
    MediaCacheState &s = state();
    FileResult result;
    const auto running = s.inflight.constFind(*key);
    if (running != s.inflight.cend()) {
        result = *running;
    } else {
        // Entered before the work starts, because a QCoro task runs at once up to its first
        // suspension and may even finish there; runDownload() must find the entry to remove it.
        s.inflight.insert(*key, result);
        auto work = download(url, *key, s.generation, unreadable);
        auto runner = runDownload(std::move(work), *key, s.generation, result);
        Q_UNUSED(runner);  // runs on by itself; dropping the handle does not stop it
    }
    std::optional<QString> file = co_await result;
    co_return file;
}

QCoro::Task<std::optional<QString>> MediaCache::download(QString url, QString key, int started,
                                                         std::optional<QString> unreadable)
{
    MediaCacheState &s = state();
    if (s.clearing) {
        // A copy, because the runner in clear() resets s.clearing before it wakes the waiters.
        const SharedResult<bool> running = *s.clearing;
        co_await running;
    }
    if (s.generation != started)
        co_return std::nullopt;
    const auto known = s.known.constFind(key);
    // A caller that failed to read a file names it in unreadable. If the map still holds that path
    // it is fetched anew; if it holds another, that one is returned.
    if (known != s.known.cend() && (!unreadable || *known != *unreadable))
        co_return *known;

    const QString dir = folder();
    const std::optional<QString> file = CacheFolder::fileFor(dir, key);
    if (!file)
        co_return std::nullopt;
    // A file on disk is adopted only when nobody has reported it unreadable; otherwise the
    // download below replaces it.
    if (!unreadable) {
        if (QFileInfo(*file).isFile()) {
            s.known.insert(key, *file);
            co_return file;
        }
    } else {
        // The next display must decode the new file, not the old picture.
        QPixmapCache::remove(decodedKey(*unreadable));
        s.known.remove(key);
    }

    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        co_return std::nullopt;
    auto get = CacheDownload::get(network(), *parsed, kTimeoutMs);
    const std::optional<QByteArray> body = co_await std::move(get);
    // A wipe may have run during the download; storing now would put a file back into the emptied
    // cache.
    if (s.generation != started || !body)
        co_return std::nullopt;
    const std::optional<QString> stored = CacheFolder::store(dir, key, *body);
    if (!stored)
        co_return std::nullopt;
    // The path may have held another picture before, whose decoded form must not be shown for the
    // new file.
    QPixmapCache::remove(decodedKey(*stored));
    s.known.insert(key, *stored);
    CacheFolder::scheduleEviction(dir, kCapBytes, kTargetBytes, forgetPath);
    co_return stored;
}

QCoro::Task<> MediaCache::prefetch(QStringList urls)
{
    // One address after the other; one that yields no file does not stop the rest.
    for (const QString &url : urls) {
        auto task = fetch(url);
        co_await std::move(task);
    }
}

QCoro::Task<> MediaCache::clear()
{
    MediaCacheState &s = state();
    // A call during a running wipe starts no second one and waits for the first below.
    if (!s.clearing) {
        SharedResult<bool> running;
        s.clearing = running;
        auto work = wipe();
        // Task and result are passed as parameters, which live in the coroutine's frame; captures
        // would die with this temporary lambda.
        auto runner = [](QCoro::Task<> wipeTask, SharedResult<bool> done) -> QCoro::Task<> {
            try {
                co_await std::move(wipeTask);
            } catch (...) {
            }
            MediaCacheState &st = state();
            if (st.clearing && st.clearing->sameAs(done))
                st.clearing.reset();
            done.set(true);
        }(std::move(work), running);
        Q_UNUSED(runner);
    }
    // The wipe may already have finished within the lines above, in which case there is nothing to
    // wait for.
    if (s.clearing) {
        const SharedResult<bool> running = *s.clearing;
        co_await running;
    }
}

QCoro::Task<> MediaCache::wipe()
{
    MediaCacheState &s = state();
    ++s.generation;
    // Copied before the map is cleared, since the paths are needed to drop the decoded pictures.
    const QList<QString> files = s.known.values();
    s.known.clear();
    // Waiters of these downloads are still answered, with no file, because each runner holds its
    // own result.
    s.inflight.clear();
    for (const QString &file : files)
        QPixmapCache::remove(decodedKey(file));
    const QString dir = folder();
    // An empty path makes QDir mean the current directory, which would then be deleted with all
    // its contents.
    if (!dir.isEmpty()) {
        QDir directory(dir);
        if (directory.exists())
            directory.removeRecursively();
    }
    co_return;
}

int MediaCache::generation()
{
    return state().generation;
}

bool MediaCache::isClearing()
{
    return state().clearing.has_value();
}

QString MediaCache::decodedKey(const QString &file)
{
    // QPixmapCache is shared by the whole application; the prefix keeps these entries apart from
    // others.
    return QStringLiteral("media-cache:") + file;
}

void MediaCache::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    MediaCacheState &s = state();
    s.place.configureForTests(testFolder, testNetwork);
    s.known.clear();
    s.inflight.clear();
    ++s.generation;  // downloads of an earlier test end with none
}
