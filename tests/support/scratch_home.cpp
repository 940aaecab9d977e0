/*
 * Redirects the process-wide environment on construction and undoes it on destruction, so nested
 * instances must end in reverse order. The destructor body runs before m_dir is destroyed, so the
 * variables have stopped naming the temporary folder by the time it is removed.
 */
#include "scratch_home.h"

#include <QDir>

ScratchHome::ScratchHome()
{
    if (!m_dir.isValid())
        qFatal("cannot create a scratch home: %s", qPrintable(m_dir.errorString()));
    const QString root = m_dir.path();
    const QList<std::pair<const char *, QString>> variables{
        {"HOME", root},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
    };
    for (const auto &[name, value] : variables) {
        // An unset variable is saved as nullopt, distinct from one set to nothing, so the
        // destructor knows to unset it again.
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }
}

ScratchHome::~ScratchHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}
