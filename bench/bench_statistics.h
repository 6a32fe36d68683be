#pragma once

// Statistics the benchmarks report over their samples.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zv::bench {

// The sample at fraction `p` (0.5 the median, 0.95 the 95th percentile) of the sorted samples, the nearest rank;
// 0 without samples.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace zv::bench
