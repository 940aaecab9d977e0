#pragma once

#include "platform/background_file_writer.h"
#include "platform/preferences_store.h"

#include <functional>
#include <memory>

// Keeps each entry as its own UTF-8 file, replaced atomically on every write
// (write to a temporary file, flush, rename). The state document is saved after
// every change, so a store that rewrites one entry without touching the other
// keeps saves cheap and a crash mid-write never leaves half a document.
//
// setInBackground() hands the text to a worker thread that writes, flushes and
// renames; the synchronous calls first wait for the writes asked for before
// them. Folders are made 0700 and files 0600.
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
    // Entries in the given folder, created on the first write; every write
    // goes through disk (the real one unless a test gives a failing one).
    explicit FilePreferencesStore(QString directory, BackgroundFileWriter::DiskWrite disk = {});
    // Writes still waiting are finished first.
    ~FilePreferencesStore() override;

    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    void set(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QByteArray> getBytes(const QString &key) const override;
    void setBytes(const QString &key, const QByteArray &bytes) override;
    void remove(const QString &key) override;
    QCoro::Task<> setInBackground(QString key, QString value) override;
    void waitForWrites() override;

    // The folder and its files made private (0700, 0600), and the temporary
    // copies of writes that an earlier run did not finish removed: this
    // store's own, and those of the atomic writes of earlier versions
    // ("<entry>.XXXXXX") of the given keys' entries.
    void tidyUp(const QStringList &keys) override;

    [[nodiscard]] QString directory() const;
    // The file name (no folder) that holds key's entry; throws PreferencesError
    // for an empty or overlong key.
    [[nodiscard]] static QString fileNameForKey(const QString &key);

private:
    [[nodiscard]] QString pathForKey(const QString &key) const;

    std::function<QString()> m_resolveDirectory;
    mutable QString m_directory;
    std::unique_ptr<BackgroundFileWriter> m_writer;
};
