#pragma once

#include <QString>

// The folders the application writes to. Each getter returns an absolute path
// without a trailing slash to a folder that exists, or throws PlatformError
// when it cannot be made.
class StandardDirs
{
public:
    virtual ~StandardDirs() = default;

    // Our own temporary files (recordings, exported PDFs and posters): a folder
    // private to this process (mode 0700) that is removed when the process
    // ends, never the shared system temporary folder, where predictable names
    // could be read or replaced by other users.
    [[nodiscard]] virtual QString temporaryDirectory() const = 0;
    // Data kept across runs: preferences, audio and picture caches.
    [[nodiscard]] virtual QString applicationSupportDirectory() const = 0;
    // The user's documents folder (data exports).
    [[nodiscard]] virtual QString documentsDirectory() const = 0;
};
