/*
 * Answers a URL's file from memory, then from disk, then from the network. fetch starts a download
 * unless one runs for the key, download stores the body and queues the trimming, and
 * answerDownload passes the result to the waiters. These coroutines share m_known, m_inflight and
 * m_generation without a lock, so they must run on one thread. After their waits, download and
 * answerDownload compare the generation to notice a wipe.
 */
#include "core/cache_store.h"

#include "core/cache_download.h"
#include "core/cache_folder.h"
#include "core/cache_key.h"
#include "data/reply_finished.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// m_place reads m_config, not the moved-from parameter, so m_config has to stay declared before
// it.
CacheStore::CacheStore(Config config)
    : m_config(std::move(config))
    , m_place(m_config.folderName)
{}

std::optional<QString> CacheStore::knownFile(const QString &url) const
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        return std::nullopt;
    const auto it = m_known.constFind(*key);
    if (it == m_known.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> CacheStore::lookup(const QString &url)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        return std::nullopt;
    const auto known = m_known.constFind(*key);
    // A remembered file may have been deleted from outside, so its existence is checked before it
    // is given out.
    if (known != m_known.cend() && QFileInfo::exists(*known))
        return *known;
    const std::optional<QString> file = CacheFolder::fileFor(m_place.folder(), *key);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    m_known.insert(*key, *file);
    return file;
}

bool CacheStore::remove(const QString &url)
{
    const std::optional<QString> file = lookup(url);
    if (!file)
        return true;
    forgetFile(*file);
    // A failed delete still counts as success when the file is already gone.
    return QFile::remove(*file) || !QFileInfo::exists(*file);
}

QCoro::Task<std::optional<QString>> CacheStore::fetch(QString url, std::optional<QString> unreadable)
{
    const std::optional<QString> key = keyOf(url);
    if (!key)
        co_return std::nullopt;
    FileResult result;
    const auto running = m_inflight.constFind(*key);
    if (running != m_inflight.cend()) {
        // A caller that joins gets the running download's result; its own unreadable is not used.
        result = *running;
    } else {
        // Inserted before the work starts, because a QCoro task runs at once and may end without
        // suspending, as for a file found on disk. answerDownload would then find no entry to
        // erase, and a later insert would leave a finished one behind.
        m_inflight.insert(*key, result);
        auto work = download(url, *key, m_generation, std::move(unreadable));
        auto runner = answerDownload(std::move(work), *key, m_generation, result);
        Q_UNUSED(runner);  // runs on by itself; dropping the handle does not stop it
    }
    std::optional<QString> file = co_await result;
    co_return file;
}

// Answers the waiters of one download whatever its end: the key leaves the
// in-flight map first, so a waiter that asks again starts afresh. After a
// wipe the in-flight map belongs to the new generation and is left alone.
QCoro::Task<> CacheStore::answerDownload(QCoro::Task<std::optional<QString>> download, QString key, int started,
                                         FileResult result)
{
    std::optional<QString> file;
    try {
        file = co_await std::move(download);
    } catch (...) {
        // An exception becomes "no file", so the waiters are still answered.
        file.reset();
    }
    if (m_generation == started) {
        const auto it = m_inflight.constFind(key);
        // Only this download's own entry is erased, never another one under the same key.
        if (it != m_inflight.cend() && it->sameAs(result))
            m_inflight.erase(it);
    }
    result.set(file);
}

QCoro::Task<std::optional<QString>> CacheStore::download(QString url, QString key, int started,
                                                         std::optional<QString> unreadable)
{
    if (m_clearing) {
        // Copied, because clear resets m_clearing before it sets the result. A fetch made from the
        // forgotten callback during a wipe waits here until the folder is gone.
        const OneShot<bool> running = *m_clearing;
        co_await running;
    }
    if (m_generation != started)
        co_return std::nullopt;
    if (!unreadable) {
        if (std::optional<QString> cached = lookup(url))
            co_return cached;
    } else {
        // Another download may have replaced the unreadable file meanwhile.
        const auto known = m_known.constFind(key);
        if (known != m_known.cend() && *known != *unreadable)
            co_return *known;
        // Only the memory of the file goes; on disk it stays until store renames the new one over
        // it.
        forgetFile(*unreadable);
    }

    const std::optional<QUrl> parsed = CacheKey::parse(url);
    if (!parsed)
        co_return std::nullopt;
    auto get = CacheDownload::get(m_place.network(), *parsed, m_config.timeoutMs, m_config.maxFileBytes);
    const std::optional<QByteArray> body = co_await std::move(get);
    // A wipe during the transfer must not be followed by a store, or the emptied folder would get
    // a file again. Nothing below suspends, so the answer holds up to the insert.
    if (m_generation != started || !body)
        co_return std::nullopt;
    const QString dir = m_place.folder();
    const std::optional<QString> stored = CacheFolder::store(dir, key, *body);
    if (!stored)
        co_return std::nullopt;
    if (m_config.forgotten)
        m_config.forgotten(*stored);  // what was decoded of the old file is stale
    m_known.insert(key, *stored);
    // The queued trimming calls back into this store, which therefore has to outlive it.
    CacheFolder::scheduleEviction(dir, m_config.capBytes, m_config.targetBytes,
                                  [this](const QString &path) { forgetFile(path); });
    co_return stored;
}

void CacheStore::forgetFile(const QString &file)
{
    // Searches by value, since callers know the path and not the key. The callback below runs even
    // when no key matched.
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (it.value() == file)
            it = m_known.erase(it);
        else
            ++it;
    }
    if (m_config.forgotten)
        m_config.forgotten(file);
}

QCoro::Task<> CacheStore::clear()
{
    if (m_clearing) {
        const OneShot<bool> running = *m_clearing;
        co_await running;
        co_return;
    }
    OneShot<bool> running;
    m_clearing = running;
    wipe();
    // Reset before the waiters are answered, so that one resumed by set no longer sees a clear
    // running.
    m_clearing.reset();
    running.set(true);
}

void CacheStore::wipe()
{
    // Moved on first, so downloads already running count as outdated whatever the callbacks below
    // do. Their waiters are still answered, through the result that answerDownload holds.
    ++m_generation;
    const QList<QString> files = m_known.values();
    m_known.clear();
    m_inflight.clear();
    if (m_config.forgotten) {
        for (const QString &file : files)
            m_config.forgotten(file);
    }
    const QString dir = m_place.folder();
    // An empty path would make QDir mean the current directory, and its contents would be deleted.
    if (!dir.isEmpty()) {
        QDir directory(dir);
        if (directory.exists())
            directory.removeRecursively();
    }
}

void CacheStore::abortDownloads()
{
    // Uses networkIfMade, so that quitting does not create a manager just to find nothing running.
    abortRunningReplies(m_place.networkIfMade());
}

void CacheStore::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    m_place.configureForTests(testFolder, testNetwork);
    m_known.clear();
    m_inflight.clear();
    // Keeps downloads of the old generation from storing into the new folder or touching the new
    // in-flight map.
    ++m_generation;
}
