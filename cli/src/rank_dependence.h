// Kendall's tau-b and Spearman's rho with mid-ranks, as R's cor() gives them on data with
// ties, and their p-values under independence as cor.test(exact = FALSE) gives them (the
// rules in hosts/rules/host_rules.json, "ranks"). The library computes each statistic where
// it can (tau_EC always up to 10^7 points, rho_EC on tie-free samples up to 2000 points);
// the rest is counted here from the tie groups in integer arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library_calls.h"
#include "ranks.h"

namespace depreport {

struct RankDependence {
  std::size_t n = 0;
  double kendallTauB = 0, kendallPValue = 0;
  double spearmanRho = 0, spearmanPValue = 0;
  std::string kendallMethod, spearmanMethod;  // "library" or "host"
  std::uint64_t pairs = 0;                    // n (n - 1) / 2
  std::uint64_t tiedPairs = 0;   // pairs tied in the first column or the second (or both)
  std::uint64_t tiedFirst = 0;   // pairs tied in the first column
  std::uint64_t tiedSecond = 0;  // pairs tied in the second column
  std::int64_t kendallS = 0;     // concordant less discordant pairs
  // The library's own values on the tie-broken rank permutation (a tied pair discordant).
  std::optional<double> libraryTauEC, libraryRhoEC;
  std::string warning;  // "the standard deviation is zero" for a constant column
};

// `ranked`: rankPairs of finite x and y, n >= 2.
RankDependence rankDependence(const RankedSample &ranked, LibraryLines lines);

// S from the rank permutation by counting its inversions (O(n log n)): the way above the
// library's exact range, and the check of the library's way in the tests.
std::int64_t permutationScore(const std::vector<std::int32_t> &ranks);

}  // namespace depreport
