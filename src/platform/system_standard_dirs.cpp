#include "platform/system_standard_dirs.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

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
}  // namespace

SystemStandardDirs::SystemStandardDirs() = default;
SystemStandardDirs::~SystemStandardDirs() = default;

QString SystemStandardDirs::temporaryDirectory() const
{
    if (!m_temporary) {
        // QTemporaryDir makes the folder with a random name and mode 0700.
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelloria-XXXXXX"));
        if (!folder->isValid())
            throw PlatformError(QStringLiteral("cannot create a temporary folder: %1").arg(folder->errorString()));
        m_temporary = std::move(folder);
    }
    return QDir::cleanPath(m_temporary->path());
}

QString SystemStandardDirs::applicationSupportDirectory() const
{
    return ensureFolder(QStandardPaths::AppDataLocation, "application support");
}

QString SystemStandardDirs::documentsDirectory() const
{
    return ensureFolder(QStandardPaths::DocumentsLocation, "documents");
}
