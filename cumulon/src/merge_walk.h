// The merge walk behind the cumulon export: for each grid point of an ascending grid, the
// number of values of an ascending sample below it. A plain form (the steps one by one) and
// vector forms, listed in one table in order of preference (common/vector_forms.h). Every
// form writes exactly the elements the plain form writes, with the same values, for any
// input: unsorted, NaN and infinities included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/vector_forms.h"

namespace cumulon_core {

// For i = 0 .. nSample - 1, while k < nGrid and sample[i] > grid[k] (false with a NaN),
// counts[k] = i and k advances; the walk stops once k = nGrid. Reads grid[0 .. nGrid - 1]
// and sample[0 .. nSample - 1] at most, writes counts[0 .. k - 1] for the final k and nothing
// else. nSample < 2^31.
using MergeWalk = void (*)(const double *grid, std::size_t nGrid, const double *sample,
                           std::size_t nSample, std::int32_t *counts);

// Where a walk stands: the state a window starts from and the one it leaves.
struct WalkState {
  std::size_t i;  // the sample being compared
  std::size_t k;  // the first grid point without a count
};

// The grid points that the four-walk form (avx512x4) walks as one stretch, four quarters at
// once (docs/design/four_walks.md); named here so that the tests can place their defects at
// its seams.
inline constexpr std::size_t kWalkStretch = 16384;

// Every form this build holds, in order of preference, the plain form last.
std::span<const common::VectorForm<MergeWalk>> mergeWalkForms();

void mergeWalkPlain(const double *grid, std::size_t nGrid, const double *sample,
                    std::size_t nSample, std::int32_t *counts);

// The plain walk resumed from the state (i, k) that a faster form reached: k is the first
// grid point without a count, i the sample value being compared.
void walkFrom(const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
              std::int32_t *counts, std::size_t i, std::size_t k);

// The vector forms, each in the file of its instruction set; defined on x86 only.
void mergeWalkAvx2(const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
                   std::int32_t *counts);
void mergeWalkAvx512(const double *grid, std::size_t nGrid, const double *sample,
                     std::size_t nSample, std::int32_t *counts);
void mergeWalkAvx512x4(const double *grid, std::size_t nGrid, const double *sample,
                       std::size_t nSample, std::int32_t *counts);

}  // namespace cumulon_core
