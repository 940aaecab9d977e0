#pragma once

#include "platform/background_file_writer.h"
#include "platform/file_preferences_store.h"

#include <QString>

#include <memory>
#include <optional>

// The disk under a FilePreferencesStore, for tests: it writes for real until
// told to fail, then every write fails as a full disk (ENOSPC) or a folder
// that is not writable (EACCES) would, and the file stays as it was. Safe to
// switch while the store's worker writes.
//
//     FaultyDisk disk;
//     auto store = disk.store(folder);
//     disk.failWith(WriteFailure::diskFull);
class FaultyDisk
{
public:
    FaultyDisk();

    // None: write again.
    void failWith(std::optional<WriteFailure> cause);
    // Writes the disk refused so far.
    [[nodiscard]] int refused() const;
    // Writes that reached the disk so far.
    [[nodiscard]] int written() const;

    // The write function for a BackgroundFileWriter or FilePreferencesStore;
    // it keeps the disk's state alive on its own.
    [[nodiscard]] BackgroundFileWriter::DiskWrite write() const;
    // A store of entries in folder, written through this disk.
    [[nodiscard]] std::unique_ptr<FilePreferencesStore> store(const QString &folder) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
