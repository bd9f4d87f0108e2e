#include "empirical_counts.h"

#include <cstddef>

#include "cumulative_sum.h"
#include "merge_walk.h"

#include "console.h"

namespace cumulon_core {

void cumulon(std::int32_t nSample, std::span<const double> grid, std::span<const double> sample,
             std::span<std::int32_t> counts) {
  printOut("Total length of the array  %d\n", nSample);
  const std::size_t nGrid = grid.size() < counts.size() ? grid.size() : counts.size();
  // Grid points at or above the largest sample value are not written: their count would
  // be nSample, and the caller who wants it there passes it in.
  common::chosenForm<mergeWalkForms>().fn(grid.data(), nGrid, sample.data(), sample.size(),
                                          counts.data());
}

void empircop(std::int32_t n, std::span<const std::int32_t> cellCounts,
              std::span<std::int32_t> cumCounts) {
  printOut("Total length of the array  %d\n", n);
  if (n < 1) return;
  const auto order = static_cast<std::size_t>(n);
  // Computed as cells / order so that order * order is never formed when it would overflow.
  if (cellCounts.size() / order < order || cumCounts.size() / order < order) return;
  common::chosenForm<cumulativeSumForms>().fn(order, cellCounts.data(), cumCounts.data());
}

}  // namespace cumulon_core
