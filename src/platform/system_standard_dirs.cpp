#include "platform/system_standard_dirs.h"

#include "platform/platform_error.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
QString ensureFolder(QStandardPaths::StandardLocation location, const char *what)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        throw PlatformError(QStringLiteral("the platform names no %1 folder").arg(QLatin1String(what)));
    if (!QDir().mkpath(path))
        throw PlatformError(QStringLiteral("cannot create the %1 folder %2").arg(QLatin1String(what), path));
    return QDir::cleanPath(path);
}
// QTemporaryDir fills the six X of the template with letters and digits.
const QString kSystemDirsTemporaryTemplate = QStringLiteral("/pelloria-XXXXXX");

bool systemDirsOwnedByUser(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    return info.ownerId() == ::geteuid();
#else
    return info.isWritable();
#endif
}

// The newest change anywhere in the folder (the folder itself included).
QDateTime systemDirsLastChange(const QString &folder)
{
    QDateTime newest = QFileInfo(folder).lastModified();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        newest = std::max(newest, it.fileInfo().lastModified());
    }
    return newest;
}
}  // namespace

const QString SystemStandardDirs::kTemporaryLockName = QStringLiteral("run.lock");

SystemStandardDirs::SystemStandardDirs() = default;
SystemStandardDirs::~SystemStandardDirs() = default;

QString SystemStandardDirs::temporaryDirectory() const
{
    if (!m_temporary) {
        // QTemporaryDir makes the folder with a random name and mode 0700.
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + kSystemDirsTemporaryTemplate);
        if (!folder->isValid())
            throw PlatformError(QStringLiteral("cannot create a temporary folder: %1").arg(folder->errorString()));
        // Held while this process runs: a later run removes the folder only
        // once its holder is gone. Without it (a full disk) the folder is
        // still usable and left to the age rule.
        auto lock = std::make_unique<QLockFile>(folder->filePath(kTemporaryLockName));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0))
            m_temporaryLock = std::move(lock);
        m_temporary = std::move(folder);
    }
    return QDir::cleanPath(m_temporary->path());
}

int SystemStandardDirs::removeAbandonedTemporaryFolders(const QString &root, const QDateTime &noLockBefore)
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("pelloria-[A-Za-z0-9]{6}")));
    int removed = 0;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!name.match(entry.fileName()).hasMatch() || entry.isSymLink() || !entry.isDir()
            || !systemDirsOwnedByUser(entry))
            continue;
        const QString folder = entry.absoluteFilePath();
        const QString lockPath = folder + QLatin1Char('/') + kTemporaryLockName;
        if (QFileInfo::exists(lockPath)) {
            // Taken only when its holder is no longer running (this process's
            // own folder, and a running copy's, keep theirs).
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0))
                continue;
            if (QDir(folder).removeRecursively())
                ++removed;
            lock.unlock();
            continue;
        }
        // No lock: a run that could not write one, or one that is making its
        // folder this very moment. Only a folder left alone long enough goes.
        if (systemDirsLastChange(folder) <= noLockBefore && QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}

QString SystemStandardDirs::applicationSupportDirectory() const
{
    return ensureFolder(QStandardPaths::AppDataLocation, "application support");
}

QString SystemStandardDirs::documentsDirectory() const
{
    return ensureFolder(QStandardPaths::DocumentsLocation, "documents");
}
