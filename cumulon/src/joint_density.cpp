#include "joint_density.h"

#include <cstddef>
#include <functional>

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
      : edges_(edges),
        shift_(shift),
        sorted_(shiftedEdgesAscending(edges, shift)),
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

bool sharesMemory(std::span<const double> counts, std::span<const double> input) {
  const std::less<const double *> before;
  return !counts.empty() && !input.empty() && before(input.data(), counts.data() + counts.size()) &&
         before(counts.data(), input.data() + input.size());
}

// The points are taken in blocks: first every cell of the block is found, then the block's
// increments are made in the order of its points. On a grid whose cells are all in use the
// increments land anywhere in the matrix; made one point at a time, each cache miss waits
// behind that point's search, and only a few misses are ever in flight. Made from a list of
// known cells, their lines asked for while the block was being searched, the misses overlap
// as in a bare loop of increments. Every cell still receives its 1.0 additions in the order
// of the points, which is all that can change what is written.
constexpr std::size_t kBlock = 256;

// Asks for a cell's line while the block's other cells are still being found, so that the
// searches and the misses overlap too. A hint only: it never faults and changes nothing.
void prefetchForWrite([[maybe_unused]] const double *cell) {
#if defined(__GNUC__)
  __builtin_prefetch(cell, 1, 3);
#endif
}

}  // namespace

void jointDensity(std::span<const double> x, std::span<const double> y,
                  std::span<const double> breaksX, std::span<const double> breaksY,
                  std::span<double> binCounts, double shiftX, double shiftY) {
  const std::size_t nBins = breaksX.size() < breaksY.size() ? breaksX.size() : breaksY.size();
  if (nBins == 0 || binCounts.size() / nBins < nBins) return;  // never forms an overflowing nBins^2
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  const std::span<const double> edgesX = breaksX.first(nBins), edgesY = breaksY.first(nBins);
  if (sharesMemory(binCounts, x.first(n)) || sharesMemory(binCounts, y.first(n)) ||
      sharesMemory(binCounts, edgesX) || sharesMemory(binCounts, edgesY)) {
    // A host handed the counts in the same memory as an input: every increment may change
    // what the next point reads, so nothing is read ahead, not even the edges' order.
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = scanFirstEdgeAtOrAbove(edgesX, shiftX, x[i]);
      const std::size_t k = scanFirstEdgeAtOrAbove(edgesY, shiftY, y[i]);
      if (j != 0 && k != 0) binCounts[(j - 1) + nBins * (k - 1)] += 1.0;
    }
    return;
  }
  const Axis axisX(edgesX, shiftX);
  const Axis axisY(edgesY, shiftY);
  std::size_t cells[kBlock];
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = n - start < kBlock ? n : start + kBlock;
    std::size_t found = 0;
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t j = axisX.firstEdgeAtOrAbove(x[i]);
      const std::size_t k = axisY.firstEdgeAtOrAbove(y[i]);
      if (j == 0 || k == 0) continue;  // at or below the lowest shifted edge: no bin
      // a < nBins and b < nBins, so the index stays below nBins^2 <= binCounts.size().
      const std::size_t cell = (j - 1) + nBins * (k - 1);
      cells[found++] = cell;
      prefetchForWrite(&binCounts[cell]);
    }
    for (std::size_t c = 0; c < found; ++c) binCounts[cells[c]] += 1.0;
  }
}

}  // namespace cumulon_core
