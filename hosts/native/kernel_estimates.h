// Nadaraya-Watson estimates at prediction points through kreg, for every host: the points
// that can have no weight are found before kreg sees them (kreg stops a whole call at the
// first), the points whose Gaussian weights are all subnormal are computed here on rescaled
// weights, and the rest go to kreg in chunks over threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chunk_runner.h"
#include "kernel_regression.h"
#include "kernel_weights.h"

namespace cumulon_host {

// The training rows as kreg receives them (scaled when the call has a scale), with the rows
// ordered by their first coordinate for the search around a prediction point.
struct Training {
  std::vector<double> x;  // n-by-ndim, column-major
  const double *y = nullptr;
  std::size_t n = 0;
  std::size_t ndim = 0;
  std::vector<std::uint32_t> byFirst;  // row indices, first coordinate ascending
  std::vector<double> firstSorted;     // x[byFirst[s]]
  // The rows in that order, each row's ndim coordinates together (row s at s * ndim), so
  // that the search around a point reads memory in sequence.
  std::vector<double> sortedRows;
};

// Copies (and divides by scale, when not null) the columns and sorts. False when a scaled
// value is not finite. Throws std::bad_alloc.
bool prepareTraining(const double *x, const double *y, std::size_t n, std::size_t ndim,
                     const double *scale, Training &t);

enum class PointClass { kreg, noSupport, underflow, rescaled };

// What kreg would meet at `point` (ndim finite, scaled coordinates): some weight (for the
// Gaussian, some weight of at least kLeastFullWeight), no weight at all, or only subnormal
// Gaussian weights. Exact, since each candidate's weight is computed as kreg computes it; the
// search visits the rows by their first coordinate outwards from the point and ends at the
// first row with (full) weight or where the first coordinate alone puts every further row
// out of reach, so it costs at most one distance per training row, usually a handful.
PointClass classifyPoint(const Training &t, const KernelEntry &kernel, double h,
                         const double *point);

// For a Gaussian point: sum w_i r_i / sum w_i with w_i = exp(-(t_i - t_min) / 2), t_i = q_i / h
// and t_min the smallest; the same ratio kreg's weights give in exact arithmetic, without
// their underflow. Sums in order of the training row. NaN when every t_i is infinite.
double rescaledRatio(const Training &t, double h, const double *point, const double *response);

// Everything cumulon_kernel_estimates does, its arguments checked.
int kernelEstimates(const Training &t, const cumulon_kreg_options &options, const double *xpred,
                    std::size_t npred, const double *scale, double h, double *estimates,
                    std::int32_t *reasons, std::int64_t *counts);

}  // namespace cumulon_host
