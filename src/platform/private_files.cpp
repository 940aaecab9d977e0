/*
 * Brings folders and files to owner-only modes, one at a time as they are made or over a whole
 * existing tree. The folder and tree paths compare modes first and change only what differs, while
 * restrict() sets the mode outright. The tree walk also deletes stale leftovers and returns counts
 * of both.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
// The mode bits that matter here: the owner's, the group's and everyone's.
constexpr QFileDevice::Permissions kPrivateFilesModeMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                           | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                           | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                           | QFileDevice::ExeOther;

QFileDevice::Permissions privateFilesModeOf(const QFileInfo &info)
{
    // Drops the ReadUser-style flags, which QFileInfo reports for the current user, so that only
    // the stored mode is compared.
    return info.permissions() & kPrivateFilesModeMask;
}

bool privateFilesSetMode(const QString &path, const QFileInfo &info, QFileDevice::Permissions wanted)
{
    // False means already right or not changeable, so tidy() counts real changes only: 0644
    // against 0600 is set, 0600 against 0600 is not.
    if (privateFilesModeOf(info) == (wanted & kPrivateFilesModeMask))
        return false;
    return QFile::setPermissions(path, wanted);
}
}  // namespace

bool PrivateFiles::makeFolder(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    if (privateFilesModeOf(info) != (kFolderMode & kPrivateFilesModeMask))
        return QFile::setPermissions(path, kFolderMode);
    return true;
}

bool PrivateFiles::restrict(QFileDevice &file)
{
    return file.setPermissions(kFileMode);
}

bool PrivateFiles::restrict(const QString &path)
{
    return QFile::setPermissions(path, kFileMode);
}

bool PrivateFiles::commit(QSaveFile &file)
{
    // Nothing is restricted after a failed commit. False can also mean that the new content is in
    // place but its mode could not be set.
    return file.commit() &&restrict(file.fileName());
}

bool PrivateFiles::isPartialDownload(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".partial"));
}

PrivateFiles::Tidied PrivateFiles::tidy(const QString &root,
                                        const std::function<bool(const QString &fileName)> &isLeftover,
                                        const QDateTime &notAfter)
{
    Tidied tidied;
    const QFileInfo rootInfo(root);
    // isDir() follows links, so a linked root needs its own test.
    if (!rootInfo.isDir() || rootInfo.isSymLink())
        return tidied;
    if (privateFilesSetMode(root, rootInfo, kFolderMode))
        ++tidied.corrected;
    QDirIterator it(root, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Setting a link's mode would change its target, which may lie outside the tree.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (privateFilesSetMode(path, info, kFolderMode))
                ++tidied.corrected;
            continue;
        }
        // Without an isLeftover function nothing is deleted. A file changed exactly at notAfter
        // goes, one changed a moment later stays.
        if (isLeftover && isLeftover(info.fileName()) && info.lastModified() <= notAfter) {
            if (QFile::remove(path))
                ++tidied.removed;
            continue;
        }
        // isFile() passes over the sockets and pipes that QDir::System lets into the walk.
        if (info.isFile() && privateFilesSetMode(path, info, kFileMode))
            ++tidied.corrected;
    }
    return tidied;
}
