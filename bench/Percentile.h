// The benchmarks' order statistics.
#pragma once

#include <algorithm>
#include <vector>

namespace corvinel {

// The value below which a share p (0..1) of the sample lies: 0 is the least, 1 the largest;
// 0 for an empty sample.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

}  // namespace corvinel
