#include "joint_density.h"

#include <cstddef>

#include "bin_search.h"

namespace cumulon_core {
namespace {

// The first edge that, shifted, lies at or above `coordinate`, or edges.size() if none does.
// The edge is shifted before it is compared, exactly so: edge - shift >= coordinate is not
// the same test as edge >= coordinate + shift in floating point. On an axis whose shifted
// edges are ascending (checked once per call) the index is searched for, which gives the
// scan's index exactly (bin_search.h); any other axis is scanned.
class Axis {
 public:
  Axis(std::span<const double> edges, double shift)
      : edges_(edges), shift_(shift), sorted_(shiftedEdgesAscending(edges, shift)),
        search_(edges, shift) {}

  std::size_t firstEdgeAtOrAbove(double coordinate) const {
    return sorted_ ? search_.firstEdgeAtOrAbove(coordinate)
                   : scanFirstEdgeAtOrAbove(edges_, shift_, coordinate);
  }

 private:
  std::span<const double> edges_;
  double shift_;
  bool sorted_;
  SortedAxis search_;
};

}  // namespace

void jointDensity(std::span<const double> x, std::span<const double> y,
                  std::span<const double> breaksX, std::span<const double> breaksY,
                  std::span<double> binCounts, double shiftX, double shiftY) {
  const std::size_t nBins = breaksX.size() < breaksY.size() ? breaksX.size() : breaksY.size();
  if (nBins == 0 || binCounts.size() / nBins < nBins) return;  // never forms an overflowing nBins^2
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  const Axis axisX(breaksX.first(nBins), shiftX);
  const Axis axisY(breaksY.first(nBins), shiftY);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = axisX.firstEdgeAtOrAbove(x[i]);
    const std::size_t k = axisY.firstEdgeAtOrAbove(y[i]);
    if (j == 0 || k == 0) continue;  // at or below the lowest shifted edge: no bin
    // a < nBins and b < nBins, so the index stays below nBins^2 <= binCounts.size().
    binCounts[(j - 1) + nBins * (k - 1)] += 1.0;
  }
}

}  // namespace cumulon_core
