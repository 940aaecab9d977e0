#pragma once

#include "platform/write_error.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Replaces files atomically on one worker thread, so that the thread that
// asks (the UI thread) only hands over the text.
//
// Each write: the text becomes UTF-8, goes to a temporary copy beside the
// file (mode 0600), is flushed to the disk, renamed over the file, and the
// folder is flushed so that the rename itself survives a power cut. Writes
// run one at a time in the order they were asked for; a write that has not
// started yet is replaced by a newer one of the same file (both callers then
// get the newer one's outcome), so the last one asked for always wins.
//
// A failure carries its cause (disk full, not writable) up to the caller.
// The disk itself is a function, so that a test can hand in one that fails.
class BackgroundFileWriter
{
public:
    // Writes bytes to path as a whole; nullopt on success. Runs on the worker.
    using DiskWrite = std::function<std::optional<WriteError>(const QString &path, const QByteArray &bytes)>;

    // disk: writeNow() unless a test gives another.
    explicit BackgroundFileWriter(DiskWrite disk = {});
    // Finishes every write asked for, then stops the worker.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter &) = delete;
    BackgroundFileWriter &operator=(const BackgroundFileWriter &) = delete;

    // Queues a write of text to path (its folder is made, 0700, when
    // missing). The future gives nullopt on success, else what failed.
    [[nodiscard]] QFuture<std::optional<WriteError>> write(QString path, QString text);
    // Waits for the writes asked for before, then writes on the calling
    // thread through the same disk.
    [[nodiscard]] std::optional<WriteError> writeHere(const QString &path, const QByteArray &bytes);
    // Returns once every write asked for so far has landed or failed.
    void waitForAll();
    // Returns once every write of path asked for so far has landed or failed;
    // writes of other files may still be under way.
    void waitFor(const QString &path);

    // The real write on the calling thread; nullopt on success.
    [[nodiscard]] static std::optional<WriteError> writeNow(const QString &path, const QByteArray &bytes);
    // Whether fileName is one of the temporary copies that writeNow() makes
    // (left behind when the process died in the middle of a write).
    [[nodiscard]] static bool isTemporaryCopy(const QString &fileName);

private:
    struct Job;
    void run();

    DiskWrite m_disk;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_busy = false;
    QString m_busyPath;  // the file being written while m_busy
    bool m_stopping = false;
    std::thread m_thread;  // started by the first write
};
