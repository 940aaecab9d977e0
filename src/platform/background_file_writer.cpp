/*
 * Callers put jobs into a queue under m_mutex; one worker takes them off the front, writes each
 * through m_disk with the lock released, and then fulfils the promises. m_busy and m_busyPath
 * stand for the job that has left the queue but has not landed, so a waiter has to check both them
 * and the queue. m_wake tells the worker of a new job or of the shutdown, m_idle tells waiters
 * that a job has ended. writeNow(), the default disk, uses none of the object's state.
 */
#include "platform/background_file_writer.h"

#include "platform/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Never part of a name the preferences store or the caches make.
const QLatin1String kTemporaryCopyMark("~saving-");

// The file's bytes and what reading them back needs (its size): fdatasync,
// as QSaveFile does, where fsync would also wait for the times it records.
int writerFlushToDisk(int fd)
{
#if defined(Q_OS_LINUX)
    return ::fdatasync(fd);
#else
    return ::fsync(fd);
#endif
}

// After a rename the folder's entry must reach the disk too.
void writerFlushFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported: the rename has already happened, so readers see the new
    // content either way.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The whole buffer, across short writes and interruptions; 0 or an errno value.
int writerWriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // An interrupted call has written nothing, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // With 10 bytes and a first call that takes 4, data moves on by 4 and left becomes 6 for
        // the next round.
        data += written;
        left -= written;
    }
    return 0;
}
}  // namespace

// One pending write of one path, with a promise for each write() call that was merged into it.
struct BackgroundFileWriter::Job
{
    QString path;
    QString text;
    std::vector<QPromise<std::optional<WriteError>>> promises;
};

BackgroundFileWriter::BackgroundFileWriter(DiskWrite disk)
    : m_disk(disk ? std::move(disk) : DiskWrite(&BackgroundFileWriter::writeNow))
{}

// The flag is set under the lock so that the worker cannot miss it between testing its wait
// condition and going to sleep. If nothing was ever written there is no thread to join.
BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

QFuture<std::optional<WriteError>> BackgroundFileWriter::write(QString path, QString text)
{
    QPromise<std::optional<WriteError>> promise;
    QFuture<std::optional<WriteError>> future = promise.future();
    promise.start();
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Job> waiting;
        // At most one queued job has this path, since later writes merge into it. A job already
        // being written has left the queue, so a write asked for meanwhile gets a job of its own.
        for (const std::shared_ptr<Job> &job : m_queue) {
            if (job->path == path)
                waiting = job;
        }
        if (waiting) {
            // The job keeps its place: with a and b queued, a new write of a still lands before b.
            waiting->text = std::move(text);
            waiting->promises.push_back(std::move(promise));
        } else {
            auto job = std::make_shared<Job>();
            job->path = std::move(path);
            job->text = std::move(text);
            job->promises.push_back(std::move(promise));
            m_queue.push_back(std::move(job));
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
    return future;
}

// Waiting first keeps an older queued write of path from landing after this one and undoing it.
std::optional<WriteError> BackgroundFileWriter::writeHere(const QString &path, const QByteArray &bytes)
{
    waitForAll();
    return m_disk(path, bytes);
}

// Must not be called on the worker, for instance from m_disk: m_busy is cleared only after m_disk
// returns, so the wait would never end.
void BackgroundFileWriter::waitForAll()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void BackgroundFileWriter::waitFor(const QString &path)
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this, &path] {
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                        [&path](const std::shared_ptr<Job> &job) { return job->path == path; });
        return !queued && !(m_busy && m_busyPath == path);
    });
}

void BackgroundFileWriter::run()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // With m_stopping set and two jobs left, the loop writes both and returns on the third
            // pass.
            if (m_queue.empty())
                return;  // stopping, and everything asked for is written
            // Taking the job and setting m_busy happen under one lock, so no waiter can find the
            // queue empty and the worker idle while this write is still to come.
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            m_busyPath = job->path;
        }
        const std::optional<WriteError> error = m_disk(job->path, job->text.toUtf8());
        // No lock is needed: the job is out of the queue, so write() can no longer add promises to
        // it. They finish before m_busy is cleared, so the futures are ready when waitForAll()
        // returns.
        for (QPromise<std::optional<WriteError>> &promise : job->promises) {
            promise.addResult(error);
            promise.finish();
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            m_busyPath.clear();
        }
        m_idle.notify_all();
    }
}

// The old file stays untouched until the rename, so a reader finds either the whole old content or
// the whole new one. The copy lies in the same folder because a rename cannot cross file systems.
std::optional<WriteError> BackgroundFileWriter::writeNow(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // Made here first for the cause of a failure (a full disk, a folder not
    // ours); makeFolder then gives it its mode.
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), folderError);
    if (folderError)
        return WriteError::fromErrno(folderError.value(), QStringLiteral("cannot create the folder %1").arg(folder));
    if (!PrivateFiles::makeFolder(folder))
        return WriteError{WriteFailure::notWritable, QStringLiteral("cannot make the folder %1 private").arg(folder)};
    // Asked before the copy is made: renaming a file over a folder fails, but only after all the
    // bytes had been written and flushed.
    if (target.isDir())
        return WriteError{WriteFailure::other, QStringLiteral("%1 is a folder").arg(path)};

    QString copyPath;
    int fd = -1;
    // Only a name that is already taken leads to another attempt; other errors end the write at
    // once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        copyPath = path + kTemporaryCopyMark + QString::number(QRandomGenerator::system()->generate(), 36);
        // O_EXCL: never write through a name that something else put there.
        fd = ::open(QFile::encodeName(copyPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            return WriteError::fromErrno(errno, QStringLiteral("cannot create a temporary copy of %1").arg(path));
    }
    if (fd < 0)
        return WriteError{WriteFailure::other, QStringLiteral("cannot create a temporary copy of %1").arg(path)};

    // The error comes in as an argument, so errno is read before close() and remove() can change
    // it.
    const auto fail = [&fd, &copyPath](int error, const QString &what) {
        if (fd >= 0)
            ::close(fd);
        QFile::remove(copyPath);
        return std::optional<WriteError>(WriteError::fromErrno(error, what));
    };
    // The mode asked for at creation passes through the umask; this one does not.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno, QStringLiteral("cannot make %1 private").arg(copyPath));
    if (const int error = writerWriteAll(fd, bytes))
        return fail(error, QStringLiteral("cannot write %1").arg(copyPath));
    // A file system that allocates late reports a full disk here.
    if (writerFlushToDisk(fd) != 0)
        return fail(errno, QStringLiteral("cannot flush %1 to the disk").arg(copyPath));
    const int closed = ::close(fd);
    // Cleared before the result is tested, so that fail() does not close the same number twice; by
    // then it could belong to another file.
    fd = -1;
    if (closed != 0)
        return fail(errno, QStringLiteral("cannot close %1").arg(copyPath));

    // std::filesystem::rename replaces the file in one step; QFile::rename refuses to.
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(copyPath.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), renameError);
    if (renameError) {
        QFile::remove(copyPath);
        return WriteError::fromErrno(renameError.value(), QStringLiteral("cannot replace %1").arg(path));
    }
    writerFlushFolder(folder);
    return std::nullopt;
}

bool BackgroundFileWriter::isTemporaryCopy(const QString &fileName)
{
    return fileName.contains(kTemporaryCopyMark);
}
