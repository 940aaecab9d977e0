/*
 * Keeps the files of a cache folder: builds their paths, writes them and deletes the oldest when
 * they take too much room. A file is written under a partial name and renamed only when complete,
 * so its final name never shows half a body. Trimming can be queued on the application's event
 * loop; it reports each deleted path so that the owner can drop what it remembers.
 */
#include "core/cache_folder.h"

#include "core/cache_key.h"
#include "platform/private_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

const QLatin1String kPartialSuffix(".partial");

// Goes through UTF-16, so that characters outside a narrow code page survive where paths are wide.
std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

std::optional<QString> CacheFolder::fileFor(const QString &folder, const QString &key)
{
    // The key test keeps the joined path directly inside the folder: "../x" is refused for its
    // leading dot and for its slash.
    if (folder.isEmpty() || !CacheKey::isSafeFileName(key))
        return std::nullopt;
    return folder + QLatin1Char('/') + key;
}

std::optional<QString> CacheFolder::store(const QString &folder, const QString &key, const QByteArray &bytes)
{
    const std::optional<QString> target = fileFor(folder, key);
    if (!target)
        return std::nullopt;
    if (!PrivateFiles::makeFolder(folder))
        return std::nullopt;
    const QString partial = *target + kPartialSuffix;
    bool written = false;
    {
        // The block closes the file before the rename, which some platforms refuse for an open
        // file.
        QFile file(partial);
        // Private to this user from the start (a leftover is truncated and
        // set to the same mode).
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, PrivateFiles::kFileMode))
            written = PrivateFiles::restrict(file) && file.write(bytes) == bytes.size() && file.flush();
    }
    if (written) {
        // std::filesystem::rename replaces an existing file in one step;
        // QFile::rename refuses to.
        std::error_code error;
        std::filesystem::rename(nativePath(partial), nativePath(*target), error);
        if (!error)
            return target;
    }
    // Reached when the open, the mode, the write, the flush or the rename failed. An earlier file
    // under the key is still there unchanged.
    QFile::remove(partial);
    return std::nullopt;
}

// Two limits keep trimming from running after every store. With cap 100, target 80 and files of
// 30, 40 and 50 from oldest to newest, the sum of 120 drops to 90 and then to 50, and the newest
// file stays.
void CacheFolder::evictIfNeeded(const QString &folder, qint64 cap, qint64 target,
                                const std::function<void(const QString &path)> &forget)
{
    struct Entry
    {
        QString path;
        qint64 size = 0;
        QDateTime modified;
    };
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    std::vector<Entry> entries;
    qint64 total = 0;
    for (const QFileInfo &info : infos) {
        if (info.fileName().endsWith(kPartialSuffix))
            continue;
        // The path is joined just as fileFor does it, so a caller can match it by plain string
        // comparison.
        entries.push_back({folder + QLatin1Char('/') + info.fileName(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= cap)
        return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.modified < b.modified; });
    for (const Entry &entry : entries) {
        if (total <= target)
            break;
        // A file that stays on disk still counts in total, so newer files may go in its place.
        if (!QFile::remove(entry.path))
            continue;
        if (forget)
            forget(entry.path);
        total -= entry.size;
    }
}

void CacheFolder::scheduleEviction(const QString &folder, qint64 cap, qint64 target,
                                   std::function<void(const QString &path)> forget)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The lambda holds copies because it runs after this method has returned.
    QMetaObject::invokeMethod(
        app, [folder, cap, target, forget = std::move(forget)] { evictIfNeeded(folder, cap, target, forget); },
        Qt::QueuedConnection);
}
