/*
 * Serves the application's standard folders from a temporary root, so that files a test writes
 * there stay apart from the user's own.
 */
#pragma once

#include "platform/standard_dirs.h"

#include <QTemporaryDir>

// The three folders inside one QTemporaryDir (tmp/, support/, documents/),
// removed with this object.
class TempStandardDirs final : public StandardDirs
{
public:
    TempStandardDirs();

    [[nodiscard]] QString temporaryDirectory() const override { return m_root.path() + QStringLiteral("/tmp"); }
    [[nodiscard]] QString applicationSupportDirectory() const override
    {
        return m_root.path() + QStringLiteral("/support");
    }
    [[nodiscard]] QString documentsDirectory() const override { return m_root.path() + QStringLiteral("/documents"); }

    [[nodiscard]] QString root() const { return m_root.path(); }

private:
    // Owns the whole tree: paths handed out earlier lead nowhere once this is destroyed.
    QTemporaryDir m_root;
};
