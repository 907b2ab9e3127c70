#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zorv::bench {

// The q-quantile of `v` (0 the least, 1 the greatest), interpolated between
// neighbours, as the benches report medians and spreads.
inline double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const size_t i = size_t(pos);
    const double frac = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1 - frac) + v[i + 1] * frac : v[i];
}

} // namespace zorv::bench
