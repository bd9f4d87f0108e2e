// The rank permutation the copula routines take, formed from a bivariate sample with ties,
// and the tie counts of its two columns (hosts/native/rank_layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rank_layout.h"

namespace depreport {

// Position i stands for the observation whose first coordinate has rank i (0-based);
// ranks[i] is the 0-based rank of its second coordinate. The copula routines take a
// permutation, so ties are broken, and they are broken against the pair: among equal first
// coordinates the larger second coordinate comes first, and among equal second coordinates
// the observation at the later position gets the lower rank. Every pair that is tied in
// either coordinate is then ordered discordantly, which is what the library's Kendall's tau
// does with a tie (it counts a pair of equal ranks as discordant), so the tau_EC of the
// permutation is (C - D - T) / (n (n - 1) / 2) with T the tied pairs, from which Kendall's S
// follows exactly; and the result does not depend on the order of the rows in the file (rows
// equal in both coordinates are interchangeable).
// The orders hold 32-bit indices (the libraries' sizes are 32-bit, so n < 2^31): 8 bytes a
// row for the two instead of 16, on a narrow file a fair part of the program's peak.
struct RankedSample {
  std::vector<std::int32_t> ranks;
  std::vector<std::uint32_t> byFirst;   // observation index at each first-coordinate rank
  std::vector<std::uint32_t> bySecond;  // observation index at each second-coordinate rank
  // Tied pairs and the sums over the tie groups (CUMULON_TIED_X and the rest).
  std::array<std::uint64_t, CUMULON_RANK_COUNTS> counts{};
};

// The two columns sort on two threads when `threads` is 2 or more, else on the calling
// thread alone (the result is the same). Throws std::bad_alloc when the layout's scratch
// cannot be had.
RankedSample rankPairs(const std::vector<double> &x, const std::vector<double> &y,
                       unsigned threads = 1);

}  // namespace depreport
