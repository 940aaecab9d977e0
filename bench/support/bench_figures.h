#pragma once

// The figures' arithmetic the benchmarks share.
#include <string>
#include <vector>

namespace Bench {

// The middle value (the mean of the middle two for an even count); 0 for none.
[[nodiscard]] double median(std::vector<double> values);

// One figure's line: "name median … min … max …"; nothing for no values.
// Times with one decimal, ratios with two (a target of 1.5 needs them).
void row(const char *name, const std::vector<double> &values, const char *unit, int decimals = 1, int nameWidth = 34);

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg has them.
[[nodiscard]] std::string loadAverage();

// Processor time of the calling thread, in ms.
[[nodiscard]] double threadCpuMs();

}  // namespace Bench
