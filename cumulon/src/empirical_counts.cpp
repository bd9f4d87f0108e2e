#include "empirical_counts.h"

#include <cstddef>
#include <cstdio>

namespace cumulon_core {

void cumulon(std::int32_t nSample, std::span<const double> grid, std::span<const double> sample,
             std::span<std::int32_t> counts) {
  std::printf("Total length of the array  %d\n", nSample);
  const std::size_t nGrid = grid.size() < counts.size() ? grid.size() : counts.size();
  std::size_t k = 0;  // the first grid point without a count
  for (std::size_t i = 0; i < sample.size(); ++i) {
    // Strictly greater: a sample value equal to a grid point counts toward it. A NaN on
    // either side compares false and leaves k where it is.
    while (k < nGrid && sample[i] > grid[k]) {
      counts[k] = static_cast<std::int32_t>(i);  // i < nSample, which is an int32
      ++k;
    }
    if (k == nGrid) return;
  }
  // Grid points at or above the largest sample value are not written: their count would
  // be nSample, and the caller who wants it there passes it in.
}

void empircop(std::int32_t n, std::span<const std::int32_t> cellCounts,
              std::span<std::int32_t> cumCounts) {
  std::printf("Total length of the array  %d\n", n);
  if (n < 1) return;
  const auto order = static_cast<std::size_t>(n);
  // Computed as cells / order so that order * order is never formed when it would overflow.
  if (cellCounts.size() / order < order || cumCounts.size() / order < order) return;

  // Unsigned 32-bit arithmetic wraps where signed would be undefined: the recurrence adds
  // before it subtracts, so S(r, c - 1) + S(r - 1, c) can pass 2^31 even when S(r, c) does
  // not, and modulo 2^32 the wrapped sum still gives the exact result.
  const auto at = [order](std::size_t r, std::size_t c) { return r + order * c; };
  const auto get = [&](std::size_t r, std::size_t c) {
    return static_cast<std::uint32_t>(cumCounts[at(r, c)]);
  };
  const auto cell = [&](std::size_t r, std::size_t c) {
    return static_cast<std::uint32_t>(cellCounts[at(r, c)]);
  };
  const auto put = [&](std::size_t r, std::size_t c, std::uint32_t value) {
    cumCounts[at(r, c)] = static_cast<std::int32_t>(value);  // modular since C++20
  };

  put(0, 0, cell(0, 0));
  for (std::size_t r = 1; r < order; ++r) put(r, 0, get(r - 1, 0) + cell(r, 0));
  for (std::size_t c = 1; c < order; ++c) put(0, c, get(0, c - 1) + cell(0, c));
  for (std::size_t c = 1; c < order; ++c)
    for (std::size_t r = 1; r < order; ++r)
      put(r, c, get(r, c - 1) + get(r - 1, c) + cell(r, c) - get(r - 1, c - 1));
}

}  // namespace cumulon_core
