// Counts built from data: the empirical distribution function of an ascending sample at an
// ascending grid (`cumulon`) and the two-dimensional cumulative sum of a count matrix
// (`empircop`). Both print the line "Total length of the array  %d\n" on standard output at
// entry, before any work.
//
// Each runs the form of its operation that this processor prefers: merge_walk.h for cumulon,
// cumulative_sum.h for empircop.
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

}  // namespace cumulon_core
