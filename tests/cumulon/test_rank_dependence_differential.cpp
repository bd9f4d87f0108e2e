// The fast forms of the rank measures against the plain loops kept as their references:
// Kendall's score by merge sort and by the integer pair loop against tauPairLoop, and each
// vector form of a row of Spearman's rho against the plain row and against the sum over the
// full n-by-n cumulative matrix. Random sizes (not multiples of any vector width), random
// permutations, ties and extreme 32-bit values, seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "forms_that_run.h"
#include "kendall_merge.h"
#include "rank_dependence.h"
#include "rho_by_matrix.h"
#include "rho_rows.h"
#include "scratch.h"

namespace {

using cumulon_core::Allocator;

constexpr std::uint64_t kSeed = 777013;

std::vector<std::int32_t> permutation(std::mt19937_64 &rng, std::size_t n) {
  std::vector<std::int32_t> r(n);
  std::iota(r.begin(), r.end(), 0);
  std::shuffle(r.begin(), r.end(), rng);
  return r;
}

// Values from a small set (many ties), or spread over the whole 32-bit range.
std::vector<std::int32_t> tiedOrExtreme(std::mt19937_64 &rng, std::size_t n, bool extreme) {
  std::vector<std::int32_t> r(n);
  const std::int32_t pool[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                               std::numeric_limits<std::int32_t>::max()};
  for (auto &v : r) v = extreme ? pool[rng() % 5] : static_cast<std::int32_t>(rng() % 7) - 3;
  return r;
}

// An allocator that refuses everything, and one that counts what it hands out.
void *refuse(std::size_t, void *) {
  return nullptr;
}
void giveBack(void *, void *) {}
struct Ledger {
  int obtained = 0;
  int released = 0;
};
void *countedObtain(std::size_t bytes, void *context) {
  ++static_cast<Ledger *>(context)->obtained;
  return std::malloc(bytes);
}
void countedRelease(void *block, void *context) {
  ++static_cast<Ledger *>(context)->released;
  std::free(block);
}

TEST(KendallDifferential, MergeAndPairCountsGiveThePlainScore) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  Ledger ledger;
  const Allocator counting{countedObtain, countedRelease, &ledger};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = round < 40 ? static_cast<std::size_t>(round) : 1 + rng() % 700;
    std::vector<std::int32_t> ranks;
    switch (round % 4) {
      case 0:
        ranks = permutation(rng, n);
        break;
      case 1:
        ranks = tiedOrExtreme(rng, n, false);
        break;
      case 2:
        ranks = tiedOrExtreme(rng, n, true);
        break;
      default:  // long runs already in order, or in reverse, as real rank data often has
        ranks = permutation(rng, n);
        std::sort(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(n / 2));
        std::sort(ranks.begin() + static_cast<std::ptrdiff_t>(n / 2), ranks.end(),
                  std::greater<>());
    }
    const double want = cumulon_core::tauPairLoop(ranks);
    std::int64_t merged = -12345;
    ASSERT_TRUE(cumulon_core::kendallScoreByMerge(ranks, counting, merged));
    EXPECT_EQ(static_cast<double>(merged), want) << "round " << round << ", n " << n;
    EXPECT_EQ(static_cast<double>(cumulon_core::kendallScoreByPairs(ranks)), want)
        << "round " << round << ", n " << n;
  }
  EXPECT_EQ(ledger.obtained, ledger.released);
}

TEST(KendallDifferential, FallsBackToThePairLoopWithoutScratch) {
  std::mt19937_64 rng(kSeed + 1);
  const Allocator none{refuse, giveBack, nullptr};
  const std::vector<std::int32_t> ranks = tiedOrExtreme(rng, 333, false);
  std::int64_t untouched = 99;
  EXPECT_FALSE(cumulon_core::kendallScoreByMerge(ranks, none, untouched));
  EXPECT_EQ(untouched, 99);
  EXPECT_EQ(static_cast<double>(cumulon_core::kendallScore(ranks, none)),
            cumulon_core::tauPairLoop(ranks));
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RhoDifferential, EveryRowFormGivesTheFullMatrixSum) {
  const auto forms = testsupport::formsThatRun(cumulon_core::rhoRowForms());
  const std::size_t count = forms.size();
  std::printf("seed %llu, forms:", static_cast<unsigned long long>(kSeed + 2));
  for (std::size_t f = 0; f < count; ++f) std::printf(" %s", forms[f].name);
  std::printf("\n");
  std::mt19937_64 rng(kSeed + 2);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = round < 20 ? static_cast<std::size_t>(round) + 1 : 1 + rng() % 150;
    // Permutations, and rank vectors with repeats (allowed: only the range is required).
    std::vector<std::int32_t> ranks = permutation(rng, n);
    if (round % 3 == 1)
      for (auto &r : ranks) r = static_cast<std::int32_t>(rng() % n);
    const double want = testsupport::rhoSumByMatrix(ranks);
    std::vector<std::int32_t> lastRow(n, 0);  // M(n - 1, j): the ranks not above j
    for (std::size_t j = 0; j < n; ++j)
      for (std::int32_t r : ranks) lastRow[j] += static_cast<std::size_t>(r) <= j ? 1 : 0;
    const auto N = static_cast<double>(n * n);
    const auto dn = static_cast<double>(n);
    for (std::size_t f = 0; f < count; ++f) {
      std::vector<std::int32_t> row(n, 0);
      double sum = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        sum = forms[f].fn(row.data(), n, static_cast<std::size_t>(ranks[i]),
                          static_cast<double>(i + 1), dn, N, sum);
      EXPECT_TRUE(sameBits(sum, want))
          << forms[f].name << ": " << sum << " against " << want << ", n " << n;
      EXPECT_EQ(row, lastRow) << forms[f].name << ", n " << n;
    }
  }
}

// A rank at the ends of the allowed range, or one the core clamps to n (no column): the
// forms agree on the row update too.
TEST(RhoDifferential, FormsAgreeOnEveryStartColumn) {
  const auto forms = testsupport::formsThatRun(cumulon_core::rhoRowForms());
  const std::size_t count = forms.size();
  for (std::size_t n : {1u, 7u, 8u, 9u, 31u, 33u}) {
    for (std::size_t first = 0; first <= n; ++first) {
      std::vector<std::int32_t> wantRow(n, 3);
      const double want = cumulon_core::rhoRowPlain(wantRow.data(), n, first, 2.0,
                                                    static_cast<double>(n), 1e3, 0.25);
      for (std::size_t f = 0; f < count; ++f) {
        std::vector<std::int32_t> row(n, 3);
        const double got =
            forms[f].fn(row.data(), n, first, 2.0, static_cast<double>(n), 1e3, 0.25);
        EXPECT_TRUE(sameBits(got, want)) << forms[f].name << ", n " << n << ", first " << first;
        EXPECT_EQ(row, wantRow) << forms[f].name << ", n " << n << ", first " << first;
      }
    }
  }
}

}  // namespace
