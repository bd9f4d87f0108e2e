// The host's way to Kendall's S (beyond the library's exact range) against the library's
// way and a plain pair count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "rank_dependence.h"

namespace {

std::int64_t pairCount(const std::vector<std::int32_t> &r) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::size_t j = i + 1; j < r.size(); ++j) s += r[i] < r[j] ? 1 : -1;
  return s;
}

TEST(RankDependence, PermutationScoreCountsEveryPair) {
  const unsigned seed = 20261221;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  for (std::size_t n : {1, 2, 3, 7, 16, 33, 1000}) {
    std::vector<std::int32_t> r(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::int32_t>(i);
    std::shuffle(r.begin(), r.end(), rng);
    EXPECT_EQ(depreport::permutationScore(r), pairCount(r)) << n;
  }
}

TEST(RankDependence, LibraryScoreWithTiesEqualsTheHostScore) {
  // Data with many ties in both columns: the library's tau_EC with the tie counts gives the
  // same S as the inversion count of the permutation with the tie counts.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> small(0, 6);
  std::vector<double> x(500), y(500);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = small(rng);
    y[i] = small(rng) + x[i];
  }
  const depreport::RankedSample ranked = depreport::rankPairs(x, y);
  const depreport::RankDependence d =
      depreport::rankDependence(ranked, depreport::LibraryLines::discard);
  EXPECT_EQ(d.kendallMethod, "library");
  EXPECT_EQ(d.kendallS,
            depreport::permutationScore(ranked.ranks) + static_cast<std::int64_t>(d.tiedPairs));
}

}  // namespace
