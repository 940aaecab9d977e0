/*
 * Wraps the real file write in a function that first looks at a shared fault setting and counts
 * what it did. The test may set the fault and read the counts while another thread writes, so
 * these are atomics in one shared block.
 */
#include "faulty_disk.h"

#include <atomic>
#include <cerrno>

struct FaultyDisk::State
{
    // -1: writes go through; else the WriteFailure to fail with.
    std::atomic<int> fault{-1};
    std::atomic<int> refused{0};
    std::atomic<int> written{0};
};

FaultyDisk::FaultyDisk()
    : m_state(std::make_shared<State>())
{}

void FaultyDisk::failWith(std::optional<WriteFailure> cause)
{
    m_state->fault = cause ? int(*cause) : -1;
}

int FaultyDisk::refused() const
{
    return m_state->refused;
}

int FaultyDisk::written() const
{
    return m_state->written;
}

BackgroundFileWriter::DiskWrite FaultyDisk::write() const
{
    return [state = m_state](const QString &path, const QByteArray &bytes) -> std::optional<WriteError> {
        // Read once: a switch back to -1 between the test and the cast below must not matter.
        const int fault = state->fault;
        if (fault < 0) {
            std::optional<WriteError> error = BackgroundFileWriter::writeNow(path, bytes);
            // A real write that fails counts neither as written nor as refused.
            if (!error)
                ++state->written;
            return error;
        }
        ++state->refused;
        switch (WriteFailure(fault)) {
        case WriteFailure::diskFull:
            return WriteError::fromErrno(ENOSPC, QStringLiteral("cannot write %1").arg(path));
        case WriteFailure::notWritable:
            return WriteError::fromErrno(EACCES, QStringLiteral("cannot create a temporary copy of %1").arg(path));
        case WriteFailure::other:
            break;
        }
        // WriteFailure::other breaks out of the switch and ends here as a general I/O error.
        return WriteError::fromErrno(EIO, QStringLiteral("cannot write %1").arg(path));
    };
}

std::unique_ptr<FilePreferencesStore> FaultyDisk::store(const QString &folder) const
{
    return std::make_unique<FilePreferencesStore>(folder, write());
}
