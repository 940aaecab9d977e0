/*
 * Each operation makes one keychain job for the service and key, suspends its coroutine until the
 * job has finished, and then judges the job's error. newJob() configures the job, JobFinished
 * starts it and waits, and errorOf() builds the exception. m_service is read only before the
 * suspension.
 */
#include "platform/keychain_secure_store.h"

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace {
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename Job>
using JobPtr = std::unique_ptr<Job, DeleteLater>;

template<typename Job>
JobPtr<Job> newJob(const QString &service, const QString &key)
{
    JobPtr<Job> job(new Job(service));
    // Deleted by its owner once its result is read (deleteLater, since the
    // owner resumes inside the job's own finished() emission).
    job->setAutoDelete(false);
    // Without a usable keychain the job fails instead of storing the value unencrypted.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts a job and resumes the awaiting coroutine when it has finished.
struct JobFinished
{
    QKeychain::Job *job;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Connected before the start so that the end cannot be missed; the single shot keeps the
        // handle from being resumed twice.
        QObject::connect(
            job, &QKeychain::Job::finished, job, [handle] { handle.resume(); }, Qt::SingleShotConnection);
        job->start();
    }
    void await_resume() const noexcept {}
};

SecureStoreError errorOf(const QKeychain::Job &job, const QString &what)
{
    return SecureStoreError(QStringLiteral("secure store %1 failed: %2").arg(what, job.errorString()), job.error());
}
}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = newJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await JobFinished{job.get()};
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    // A missing entry is an answer, not a failure.
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw errorOf(*job, QStringLiteral("read"));
    }
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = newJob<QKeychain::WritePasswordJob>(m_service, key);
    // Must come before the co_await, which starts the job.
    job->setTextData(value);
    co_await JobFinished{job.get()};
    if (job->error() != QKeychain::NoError)
        throw errorOf(*job, QStringLiteral("write"));
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = newJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await JobFinished{job.get()};
    // Removing an entry that does not exist counts as success, so the call can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw errorOf(*job, QStringLiteral("delete"));
}
