#include "joint_density.h"

#include <cstddef>

namespace cumulon_core {
namespace {

// The first edge that, shifted, lies at or above `coordinate`, or edges.size() if none does.
// The edge is shifted before it is compared, exactly so: edge - shift >= coordinate is not
// the same test as edge >= coordinate + shift in floating point.
std::size_t firstEdgeAtOrAbove(std::span<const double> edges, double shift, double coordinate) {
  std::size_t m = 0;
  while (m < edges.size() && !(edges[m] - shift >= coordinate)) ++m;
  return m;
}

}  // namespace

void jointDensity(std::span<const double> x, std::span<const double> y,
                  std::span<const double> breaksX, std::span<const double> breaksY,
                  std::span<double> binCounts, double shiftX, double shiftY) {
  const std::size_t nBins = breaksX.size() < breaksY.size() ? breaksX.size() : breaksY.size();
  if (nBins == 0 || binCounts.size() / nBins < nBins) return;  // never forms an overflowing nBins^2
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = firstEdgeAtOrAbove(breaksX.first(nBins), shiftX, x[i]);
    const std::size_t k = firstEdgeAtOrAbove(breaksY.first(nBins), shiftY, y[i]);
    if (j == 0 || k == 0) continue;  // at or below the lowest shifted edge: no bin
    // a < nBins and b < nBins, so the index stays below nBins^2 <= binCounts.size().
    binCounts[(j - 1) + nBins * (k - 1)] += 1.0;
  }
}

}  // namespace cumulon_core
