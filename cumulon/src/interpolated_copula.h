// The bilinearly interpolated empirical copula at arbitrary points (the interpcopR export).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/vector_forms.h"

namespace cumulon_core {

// Evaluates, for each point (u[i], v[i]), i < npts, the empirical copula of the
// ncell = nval - 2 sample points held in xval/yval/yrank, interpolated bilinearly inside
// the cells of the ncell-by-ncell grid, and writes it to cop[i]. Layout: xval[0] and
// yval[0] lie below every sample value, xval[1..ncell] and yval[1..ncell] are the sample's
// coordinates in ascending order, xval[ncell + 1] and yval[ncell + 1] lie at or above every
// sample value; yrank[j] is the index in yval of the second coordinate of the sample point
// whose first coordinate is xval[j] (yrank[0] is never read).
//
// Cell I = floor(u * ncell), J = floor(v * ncell), saturated into int32 (NaN gives
// INT32_MIN). Cases, first match wins:
//   I or J outside 0 .. nval-1: "Problem in I and J: I %d   J %d  " on stderr (no line
//     end), then cop[i] = NaN; no vector is read for the point;
//   I = J = nval-1 (upper corner): 1.0;
//   I = nval-1: linear interpolation in v over sample indices 1 .. nval-1;
//   J = nval-1: linear interpolation in u over sample indices 1 .. nval-1;
//   otherwise the bilinear interpolation of the four corner counts, taken over the sample
//     indices 1 .. min(max(I, J) + 1, nval - 2): every real sample a corner can count.
//
// Contract breaches and what they give:
//   nval < 3 (no grid cell): cop[i] = NaN for every i < npts; nothing is printed and no
//     other vector is read.
//   yrank[j] outside 0 .. nval-1: the rank is not followed; that sample's second coordinate
//     counts as greater than every threshold, so the sample adds to no count that tests Y.
// xval, yval and yrank must hold nval entries, u, v and cop npts; nothing else is touched.
void interpcopR(std::span<const double> xval, std::span<const double> yval,
                std::span<const int32_t> yrank, int32_t nval, std::span<const double> u,
                std::span<const double> v, int32_t npts, std::span<double> cop);

// The counting loops behind interpcopR, in several forms that give the same counts: the
// plain cascade and vector forms (common/vector_forms.h). Each counts over the sample indices
// j = 1 .. jLast (jLast >= 0) and reads xval[1 .. jLast], yrank[1 .. jLast] and, for ranks
// inside 0 .. nval - 1 only, yval at those ranks.
struct SampleView {
  const double *xval;
  const double *yval;
  const int32_t *yrank;
  std::uint32_t nval;
};
struct CellThresholds {
  double xI, xI1, yJ, yJ1;  // xval[I], xval[I + 1], yval[J], yval[J + 1]
};
struct CornerCounting {
  // counts = {c00, c10, c01, c11} of the interior case's cascade.
  void (*interior)(const SampleView &s, const CellThresholds &t, int32_t jLast,
                   std::uint32_t *counts);
  // counts = {c0, c1} of the u-edge case (Y against yJ, yJ1) and of the v-edge case (X).
  void (*edgeY)(const SampleView &s, double yJ, double yJ1, int32_t jLast, std::uint32_t *counts);
  void (*edgeX)(const SampleView &s, double xI, double xI1, int32_t jLast, std::uint32_t *counts);
};

// Every form this build holds, in order of preference, the plain loops last.
std::span<const common::VectorForm<CornerCounting>> cornerCountingForms();

// interpcopR with the given counting loops.
void interpcopRWith(const CornerCounting &counting, std::span<const double> xval,
                    std::span<const double> yval, std::span<const int32_t> yrank, int32_t nval,
                    std::span<const double> u, std::span<const double> v, int32_t npts,
                    std::span<double> cop);

}  // namespace cumulon_core
