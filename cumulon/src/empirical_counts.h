// Counts built from data: the empirical distribution function of an ascending sample at an
// ascending grid (`cumulon`) and the two-dimensional cumulative sum of a count matrix
// (`empircop`). Both print the line "Total length of the array  %d\n" on standard output at
// entry, before any work.
//
// Each has a plain form (the steps one by one) and vector forms chosen at run time among
// those this build holds and this processor runs. Every form writes exactly the elements the
// plain form writes, with the same values, for any input: unsorted, NaN and infinities
// included for cumulon, every 32-bit value (the sums wrap) and exact aliasing for empircop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cumulon_core {

// One merge pass: counts[k] = the number of sample values not above grid[k], for every grid
// point below the largest sample value; the remaining elements of counts keep their values.
// nSample is the sample length exactly as the caller passed it (it is what the line prints);
// the spans hold the elements the sizes imply (none for a size below 1). Inputs that are not
// ascending give what the pass gives. Writes only counts[0 .. min(grid, counts) - 1].
void cumulon(std::int32_t nSample, std::span<const double> grid, std::span<const double> sample,
             std::span<std::int32_t> counts);

// cumCounts(r, c) = sum of cellCounts(r', c') over r' <= r and c' <= c, for the n-by-n
// column-major matrices (element (r, c) at r + n * c), by the four-term recurrence in one
// column-major pass. The sums wrap modulo 2^32, so every result that fits 32 bits is exact
// even where an intermediate of the recurrence does not. n < 1, or spans shorter than n * n,
// print the line and write nothing. Each input cell is read just before the output cell at
// its position is written, so the two spans may be the same matrix.
void empircop(std::int32_t n, std::span<const std::int32_t> cellCounts,
              std::span<std::int32_t> cumCounts);

// The merge walk behind cumulon, without the line: for i = 0 .. nSample - 1, while
// k < nGrid and sample[i] > grid[k] (false with a NaN), counts[k] = i and k advances; the
// walk stops once k = nGrid. Reads grid[0 .. nGrid - 1] and sample[0 .. nSample - 1] at most,
// writes counts[0 .. k - 1] for the final k and nothing else. nSample < 2^31.
using MergeWalk = void (*)(const double *grid, std::size_t nGrid, const double *sample,
                           std::size_t nSample, std::int32_t *counts);

// The grid points that the interleaved AVX-512 form walks as one stretch, four quarters at
// once; named here so that the tests can place their defects at its seams.
inline constexpr std::size_t kWalkStretch = 16384;

// The cumulative sum behind empircop, without the line, on n-by-n matrices (n >= 1) that may
// be the same matrix: cum(r, c) = the wrapped sum of cells(r', c') over r' <= r, c' <= c.
using CumulativeSum = void (*)(std::size_t n, const std::int32_t *cells, std::int32_t *cum);

// The plain forms, one step after the other: the references of the faster forms.
void mergeWalkPlain(const double *grid, std::size_t nGrid, const double *sample,
                    std::size_t nSample, std::int32_t *counts);
void cumulativeSumPlain(std::size_t n, const std::int32_t *cells, std::int32_t *cum);

// Every form this build holds and this processor runs, the plain form first and the one the
// export uses last, with a name each, for the differential tests and the benchmarks.
template <typename Form>
struct NamedForm {
  const char *name;
  Form form;
};
std::size_t mergeWalkForms(NamedForm<MergeWalk> *forms, std::size_t capacity);
std::size_t cumulativeSumForms(NamedForm<CumulativeSum> *forms, std::size_t capacity);

}  // namespace cumulon_core
