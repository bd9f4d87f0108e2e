// Kendall's S counted by the host core itself, in O(n log n): the path beyond the n where
// the library's tau_EC round trip is exact (host_rules.json, ranks.kendall), and wherever the
// host hands in no tau_EC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_core.h"

namespace cumulon_host {

// The inversions (pairs i < j with perm[i] > perm[j]) of perm, a permutation of 0 .. n - 1.
// perm and scratch (n elements each) are both overwritten. Polls every kPollEvery elements.
std::uint64_t permutationInversions(std::uint32_t *perm, std::uint32_t *scratch, std::size_t n,
                                    const InterruptPoll &poll);

// S from the rank layout's broken ranks (rank_layout.h; consumed), on which every pair tied
// in x or y is an inversion: S = n0 + tied - 2 inversions. Throws std::bad_alloc.
std::int64_t kendallScore(std::int32_t *brokenRanks, std::size_t n, std::uint64_t tiedPairs,
                          const InterruptPoll &poll);

}  // namespace cumulon_host
