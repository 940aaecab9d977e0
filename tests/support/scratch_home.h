#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <optional>

#include <utility>

// Points HOME and the XDG data, config and cache folders at a temporary folder
// while alive, so code that asks QStandardPaths for real folders (the system
// standard directories) writes nothing outside the test. Restores the previous
// values on destruction.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
