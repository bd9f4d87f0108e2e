// The bandwidth of a Nadaraya-Watson (local constant) or local linear fit by least-squares
// leave-one-out cross-validation, every candidate scored from one pass over the pairs of rows
// (host_rules.json, bandwidth.cv). A pair's squared distance is the same for every candidate,
// so one pass accumulates each candidate's sums for each held-out row, in the order of the
// training rows. Local constant: the weight sum and weighted responses exactly as kreg sums
// them, so that each held-out estimate is the bits of kreg's call on the other rows, in the
// same order (tests/native/test_bandwidth_selection.cpp holds this against kreg). Local
// linear: the weighted means and co-moments of the offsets from the held-out row and of y,
// solved as the fit at a prediction point is (local_linear.h), so that a window is singular
// by the same bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chunk_runner.h"
#include "kernel_regression.h"
#include "kernel_weights.h"

namespace cumulon_host {

// Rows taking part in cross-validation: sorted by their values (first predictor, then the
// next, ..., then the response; -0 before +0), so that nothing depends on the rows' order,
// and each predictor divided by its scale.
struct CvRows {
  std::vector<double> z;  // m-by-d, column-major
  std::vector<double> y;  // m
  std::size_t m = 0;
  std::size_t d = 0;
};

// Above this many rows a subsample takes part (cumulon_bandwidth_cv).
inline constexpr std::size_t kCvMaxRows = 20000;

// The row order by value: indices 0 .. n - 1 of the n-row column-major x (ndim columns) and
// y, sorted. Throws std::bad_alloc.
std::vector<std::uint32_t> rowsByValue(const double *x, const double *y, std::size_t n,
                                       std::size_t ndim);

// The leave-one-out estimates of rows [begin, end) at each bandwidth of h (squared, strictly
// descending) by the fit of `degree` (0 or 1): est[(i - begin) * h.size() + k], NaN where row
// i has no fit at h[k]: its weights sum to 0 (kreg would stop there), or, for degree 1, to
// less than kLeastFullWeight, or its window is singular.
void leaveOneOutRows(const CvRows &s, const KernelEntry &kernel, std::int32_t degree,
                     const std::vector<double> &h, std::size_t begin, std::size_t end, double *est);

// The mean squared leave-one-out error of every bandwidth of h (as leaveOneOutRows), on
// `threads` threads; +infinity for a bandwidth that leaves some row without a fit. Sums run
// over the rows in order, so the scores are the same for any thread count.
int leaveOneOutScores(const CvRows &s, const KernelEntry &kernel, std::int32_t degree,
                      const std::vector<double> &h, std::int32_t threads, const Callbacks &cb,
                      std::int64_t offset, std::int64_t total, std::vector<double> &scores);

// The whole of cumulon_bandwidth_cv on checked arguments, with the subsample threshold as a
// parameter (kCvMaxRows in the export) so that tests reach the subsample on few rows.
// Throws std::bad_alloc.
int chooseBandwidth(const double *x, const double *y, std::size_t n, std::size_t d,
                    const cumulon_kreg_options &o, std::size_t maxRows, double *scaleOut,
                    cumulon_cv_result &r);

}  // namespace cumulon_host
