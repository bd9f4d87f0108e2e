#include "merge_walk.h"

namespace cumulon_core {

// Stopping once k = nGrid is the same as the step "if k = nGrid, stop": nothing is left to
// write.
void walkFrom(const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
              std::int32_t *counts, std::size_t i, std::size_t k) {
  for (; i < nSample && k < nGrid; ++i) {
    // Strictly greater: a sample value equal to a grid point counts toward it. A NaN on
    // either side compares false and leaves k where it is.
    while (k < nGrid && sample[i] > grid[k]) {
      counts[k] = static_cast<std::int32_t>(i);  // i < nSample, which is an int32
      ++k;
    }
  }
}

void mergeWalkPlain(const double *grid, std::size_t nGrid, const double *sample,
                    std::size_t nSample, std::int32_t *counts) {
  walkFrom(grid, nGrid, sample, nSample, counts, 0, 0);
}

namespace {

using common::kAvx2;
using common::kAvx512f;
using common::kAvx512vl;
using common::kBmi;
using common::kPopcnt;

constexpr common::VectorForm<MergeWalk> kForms[] = {
#if defined(COMMON_X86)
    {"avx512x4", kAvx512f | kAvx512vl | kBmi | kPopcnt, mergeWalkAvx512x4},
    {"avx512", kAvx512f | kAvx512vl | kBmi | kPopcnt, mergeWalkAvx512},
    {"avx2", kAvx2 | kBmi, mergeWalkAvx2},
#endif
    {"plain", 0, mergeWalkPlain},
};

}  // namespace

std::span<const common::VectorForm<MergeWalk>> mergeWalkForms() {
  return kForms;
}

}  // namespace cumulon_core
