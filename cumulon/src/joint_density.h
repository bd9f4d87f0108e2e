// The unnormalised two-dimensional histogram of points in the plane, held as counts in
// doubles, on a square grid of bins whose edges each axis shifts down by its own amount.
#pragma once

#include <span>

namespace cumulon_core {

// Adds 1.0, for each point (x[i], y[i]) in turn, to cell a + nBins * b of the column-major
// nBins-by-nBins matrix binCounts, nBins = breaksX.size() = breaksY.size(). a is one below
// the first j with breaksX[j] - shiftX >= x[i], or nBins - 1 when there is none; b likewise
// on the second axis. So a point on a shifted edge belongs to the bin below it, the last bin
// is open above, and a NaN coordinate (every comparison false) lands in the last bin. A
// point at or below the lowest shifted edge of either axis has no bin and is not counted.
// The points are the first min(x.size(), y.size()); nothing is written when nBins is 0 or
// binCounts holds fewer than nBins * nBins cells, and no cell outside binCounts ever is.
void jointDensity(std::span<const double> x, std::span<const double> y,
                  std::span<const double> breaksX, std::span<const double> breaksY,
                  std::span<double> binCounts, double shiftX, double shiftY);

}  // namespace cumulon_core
