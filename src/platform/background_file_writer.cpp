#include "platform/background_file_writer.h"

#include "platform/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// Never part of a name the preferences store or the caches make.
const QLatin1String kTemporaryCopyMark("~saving-");

// The file's bytes and what reading them back needs (its size): fdatasync,
// as QSaveFile does, where fsync would also wait for the times it records.
bool flushToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_LINUX)
    return ::fdatasync(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

// After a rename the folder's entry must reach the disk too.
void flushFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}
}  // namespace

struct BackgroundFileWriter::Job
{
    QString path;
    QString text;
    std::vector<QPromise<QString>> promises;
};

BackgroundFileWriter::BackgroundFileWriter() = default;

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

QFuture<QString> BackgroundFileWriter::write(QString path, QString text)
{
    QPromise<QString> promise;
    QFuture<QString> future = promise.future();
    promise.start();
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Job> waiting;
        for (const std::shared_ptr<Job> &job : m_queue) {
            if (job->path == path)
                waiting = job;
        }
        if (waiting) {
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

void BackgroundFileWriter::waitForAll()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void BackgroundFileWriter::run()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;  // stopping, and everything asked for is written
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        const std::optional<QString> error = writeNow(job->path, job->text.toUtf8());
        for (QPromise<QString> &promise : job->promises) {
            promise.addResult(error.value_or(QString()));
            promise.finish();
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

std::optional<QString> BackgroundFileWriter::writeNow(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!PrivateFiles::makeFolder(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    if (target.isDir())
        return QStringLiteral("%1 is a folder").arg(path);

    QString copyPath;
    QFile copy;
    for (int attempt = 0; attempt < 8 && !copy.isOpen(); ++attempt) {
        copyPath = path + kTemporaryCopyMark + QString::number(QRandomGenerator::system()->generate(), 36);
        copy.setFileName(copyPath);
        // NewOnly: never write through a name that something else put there.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFiles::kFileMode)
            && !QFile::exists(copyPath))
            return copy.errorString();  // not a clash of names: the folder refuses
    }
    if (!copy.isOpen())
        return QStringLiteral("cannot create a temporary copy of %1").arg(path);

    const auto fail = [&copy, &copyPath](QString reason) {
        copy.close();
        QFile::remove(copyPath);
        return std::optional<QString>(std::move(reason));
    };
    PrivateFiles::restrict(copy);
    if (copy.write(bytes) != bytes.size())
        return fail(copy.errorString());
    if (!flushToDisk(copy))
        return fail(QStringLiteral("cannot flush %1 to the disk").arg(copyPath));
    copy.close();

    // std::filesystem::rename replaces the file in one step; QFile::rename refuses to.
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(copyPath.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), renameError);
    if (renameError) {
        QFile::remove(copyPath);
        return QString::fromLocal8Bit(renameError.message().c_str());
    }
    flushFolder(folder);
    return std::nullopt;
}

bool BackgroundFileWriter::isTemporaryCopy(const QString &fileName)
{
    return fileName.contains(kTemporaryCopyMark);
}
