#pragma once

#include <QString>

// Why a file could not be written, in the terms a person can act on: free
// some space, or give the folder back its permissions. The rest is "other".
enum class WriteFailure {
    diskFull,     // no space left on the device, or the user's quota is used up
    notWritable,  // permission denied, or a read-only file system
    other,
};

// A failed write: its cause and a message for the log (never for users).
struct WriteError
{
    WriteFailure cause = WriteFailure::other;
    QString message;

    // The cause of a failed system call's errno value, with its message.
    [[nodiscard]] static WriteError fromErrno(int error, const QString &what);
};

[[nodiscard]] WriteFailure writeFailureOfErrno(int error);
