#pragma once

#include "platform/standard_dirs.h"

#include <memory>

class QDateTime;
class QLockFile;
class QTemporaryDir;

// The platform's folders from QStandardPaths: the application data location
// (~/.local/share/Pelloria, ~/Library/Application Support/Pelloria) and the
// documents location. The private temporary folder is made under the system
// temporary folder on first use and removed with this object; while it
// exists, a lock file in it tells later runs that its process still runs.
class SystemStandardDirs final : public StandardDirs
{
public:
    SystemStandardDirs();
    ~SystemStandardDirs() override;

    [[nodiscard]] QString temporaryDirectory() const override;
    [[nodiscard]] QString applicationSupportDirectory() const override;
    [[nodiscard]] QString documentsDirectory() const override;

    // A run that ended without removing its temporary folder (a crash, a
    // kill, a power cut) leaves the child's recordings there for good. Removes,
    // under root (the system temporary folder), this application's folders
    // ("pelloria-" and six letters or digits, real folders, not links) that
    // belong to this user and whose process is gone: the lock file in them is
    // no longer held, or, for a folder without one, nothing in it changed
    // since noLockBefore. Never blocks on a running copy's folder. Yields how
    // many it removed. Runs on any thread.
    static int removeAbandonedTemporaryFolders(const QString &root, const QDateTime &noLockBefore);
    // The name of the lock file in each temporary folder.
    static const QString kTemporaryLockName;

private:
    mutable std::unique_ptr<QTemporaryDir> m_temporary;
    mutable std::unique_ptr<QLockFile> m_temporaryLock;
};
