/*
 * Reduces lists of measured samples to one printed line, and reads the load averages and the
 * calling thread's processor time from Linux.
 */
#include "bench_figures.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Bench {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // The list came by value, so sorting leaves the caller's order alone.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted 1, 2, 3, 4 gives n = 4 and the mean of elements 1 and 2, which is 2.5.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void row(const char *name, const std::vector<double> &values, const char *unit, int decimals, int nameWidth)
{
    // The minimum and maximum below are dereferenced, which needs at least one value.
    if (values.empty())
        return;
    std::printf("  %-*s median %8.*f %s  min %8.*f  max %8.*f\n", nameWidth, name, decimals, median(values), unit,
                decimals, *std::min_element(values.begin(), values.end()), decimals,
                *std::max_element(values.begin(), values.end()));
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.mid(0, 3).join(' ').toStdString();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace Bench
