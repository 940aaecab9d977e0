#pragma once

#include "platform/standard_dirs.h"

#include <memory>

class QTemporaryDir;

// The platform's folders from QStandardPaths: the application data location
// (~/.local/share/Pelloria, ~/Library/Application Support/Pelloria) and the
// documents location. The private temporary folder is made under the system
// temporary folder on first use and removed with this object.
class SystemStandardDirs final : public StandardDirs
{
public:
    SystemStandardDirs();
    ~SystemStandardDirs() override;

    [[nodiscard]] QString temporaryDirectory() const override;
    [[nodiscard]] QString applicationSupportDirectory() const override;
    [[nodiscard]] QString documentsDirectory() const override;

private:
    mutable std::unique_ptr<QTemporaryDir> m_temporary;
};
