#pragma once

#include "platform/preferences_store.h"

#include <functional>

// Keeps each entry as its own UTF-8 file, replaced atomically on every write
// (write to a temporary file, flush, rename). The state document is saved after
// every change, so a store that rewrites one entry without touching the other
// keeps saves cheap and a crash mid-write never leaves half a document.
//
// Keys become file names by percent-encoding everything outside [A-Za-z0-9_.-]
// and a leading ".", so no key can name a path outside the folder, a hidden
// file or "." / "..".
class FilePreferencesStore final : public PreferencesStore
{
public:
    // Entries in <application support>/preferences, looked up through
    // Platform::standardDirs() at first use (the host registers this store
    // before the library registers the standard directories).
    FilePreferencesStore();
    // Entries in the given folder, created on the first write.
    explicit FilePreferencesStore(QString directory);

    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    void set(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    [[nodiscard]] QString directory() const;
    // The file name (no folder) that holds key's entry; throws PreferencesError
    // for an empty or overlong key.
    [[nodiscard]] static QString fileNameForKey(const QString &key);

private:
    [[nodiscard]] QString pathForKey(const QString &key) const;

    std::function<QString()> m_resolveDirectory;
    mutable QString m_directory;
};
