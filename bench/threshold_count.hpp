// The threshold-and-count pass: one loop over a map counting the values above a threshold, the
// least any pass that thresholds the whole map can cost. Its file is compiled for the machine the
// benchmarks run on (-O3 -march=native), so that it is the fastest such loop there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorbel::bench {

// The values of values[0] to values[count - 1] strictly above `threshold`.
int64_t CountAboveThreshold(const float* values, size_t count, float threshold);

}  // namespace quorbel::bench
