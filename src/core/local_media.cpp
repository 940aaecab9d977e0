/*
 * Empties the picture cache, the audio cache and then the private temporary folder, strictly in
 * that order, each step beginning once the one before has completed.
 */
#include "core/local_media.h"

#include "base/log.h"
#include "core/audio_cache.h"
#include "core/media_cache.h"
#include "platform/platform.h"
#include "platform/standard_dirs.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Deletes everything inside the folder; the folder itself stays (the
// platform owns it and removes it at exit).
void emptyLocalMediaFolder(const QString &path)
{
    QDir folder(path);
    // A QDir built from an empty path stands for the current working directory, so without the
    // first test an unset path would have that directory emptied.
    if (path.isEmpty() || !folder.exists())
        return;
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder goes to QFile::remove, which deletes just the link; removeRecursively
        // would delete the contents of the folder it points to.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            qCDebug(lcCore).noquote() << "cannot delete" << entry.filePath();
    }
}

}  // namespace

QCoro::Task<> LocalMedia::clear()
{
    auto pictures = MediaCache::clear();
    co_await std::move(pictures);
    auto audio = AudioCache::clear();
    co_await std::move(audio);
    try {
        emptyLocalMediaFolder(Platform::standardDirs().temporaryDirectory());
    } catch (const std::exception &error) {
        qCDebug(lcCore).noquote() << "temporary folder not emptied:" << error.what();
    }
}
