#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory as the kernel counts it, in bytes (0 where there is
// no /proc). The peak never goes down: compare it before and after an action
// to bound what the action took at its worst.
namespace process_memory {

// Whether these figures bound what the code took. Under AddressSanitizer
// freed blocks wait in a quarantine and every block carries guard zones, so
// they do not.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMeaningful = false;
#else
inline constexpr bool kMeaningful = true;
#endif
#else
inline constexpr bool kMeaningful = true;
#endif

inline qint64 statusField(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

inline qint64 resident()
{
    return statusField("VmRSS");
}
inline qint64 peakResident()
{
    return statusField("VmHWM");
}

}  // namespace process_memory
