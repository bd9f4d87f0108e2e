// The score S of Kendall's tau (concordant minus discordant pairs over all pairs of positions
// j < i, a pair with ranks[j] < ranks[i] concordant and every other pair, ties included,
// discordant) counted exactly in integers, in O(n log n) by a merge sort that counts, or by
// the pair loop when the sort's scratch cannot be had.
//
// The plain loop (tauPairLoop) walks the pairs adding +1 or -1 to a double; while fewer than
// 2^53 pairs exist, n < 134,217,729, every partial sum of that walk is an integer below 2^53
// and therefore exact, so its S is this integer converted to double, bit for bit.
#pragma once

#include <cstdint>
#include <span>

#include "scratch.h"

namespace cumulon_core {

// S by a bottom-up merge sort of a copy of the ranks (two blocks of n 32-bit values from
// `allocator`, released before returning). Returns false, with `score` untouched, when the
// blocks cannot be obtained.
bool kendallScoreByMerge(std::span<const std::int32_t> ranks, const Allocator &allocator,
                         std::int64_t &score);

// S by the loop over all pairs, counted in integers (which the compiler may vectorise,
// integer counts being exact in any order); needs no memory.
std::int64_t kendallScoreByPairs(std::span<const std::int32_t> ranks);

// S the fast way when its scratch can be had, by the pair loop otherwise.
std::int64_t kendallScore(std::span<const std::int32_t> ranks, const Allocator &allocator);

}  // namespace cumulon_core
