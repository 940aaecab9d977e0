/*
 * Sorts errno values into causes a person can act on, and joins the system's text for the error to
 * what was being attempted.
 */
#include "platform/write_error.h"

#include <cerrno>
#include <cstring>

WriteFailure writeFailureOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT.
    case EDQUOT:
#endif
        return WriteFailure::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFailure::notWritable;
    default:
        return WriteFailure::other;
    }
}

WriteError WriteError::fromErrno(int error, const QString &what)
{
    return WriteError{writeFailureOfErrno(error),
                      what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
}
