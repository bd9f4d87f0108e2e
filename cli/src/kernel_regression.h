// Nadaraya-Watson estimates and local linear fits through the library's kreg, by the host core
// (hosts/native/kernel_regression.h): prediction points in chunks (progress between them),
// the chunks spread over threads, and the points whose weights sum to zero (where the
// library's call would stop) found first and marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "library_calls.h"

namespace depreport {

enum class PointStatus { ok, zeroWeight, notANumber, singular };

// Progress of a long regression: (points done, points in all). Called on the calling thread.
using Progress = std::function<void(std::size_t, std::size_t)>;

// A regression over at least this many (training, prediction) point pairs reports progress.
constexpr double kProgressPairs = 2e7;

struct KregProblem {
  const std::vector<double> &x;  // n-by-ndim, column-major
  const std::vector<double> &y;  // n
  std::size_t ndim;
  std::int32_t kernel;
  double h;  // the library's scale, a squared distance (on the columns divided by scale)
  const std::vector<double> *scale = nullptr;  // ndim divisors of the columns, or none
  std::int32_t degree = 0;                     // 0: Nadaraya-Watson; 1: local linear
};

struct Estimates {
  std::vector<double> values;  // NaN where the status is not ok
  std::vector<PointStatus> status;
};

// The estimates at the npred points of the column-major npred-by-ndim `points`. Each point's
// estimate is what one kreg call gives for it alone, whatever the thread count; a point whose
// Gaussian weights are all subnormal is the core's rescaled estimate instead (host-rules.md).
// x and y must be finite (the CSV reader's checks); h finite and > 0.
Estimates estimateAt(const KregProblem &problem, const std::vector<double> &points,
                     std::size_t npred, unsigned threads, LibraryLines lines,
                     const Progress &progress);

}  // namespace depreport
