// rho_EC and tau_EC: worked values and their exact lines, agreement with Spearman's formula
// and with an independent count of Kendall's pairs, bit-identity of the one-row rho with the
// full cumulative-matrix evaluation, and the decided behaviour outside the caller's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "host_vector.h"
#include "rank_dependence.h"
#include "rho_by_matrix.h"
#include "scratch.h"

namespace {

using testsupport::captureStreams;
using testsupport::HostVector;
using testsupport::rhoByMatrix;
using testsupport::scalar;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kEps = std::numeric_limits<double>::epsilon();

std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// What printf makes of the value with the library's format: NaN is spelt differently from
// one C library to the next, so lines with a NaN are checked against the same C library.
std::string formatted(const char *format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// --- references ----------------------------------------------------------------------

// Spearman's 1 - 6 sum d^2 / (n (n^2 - 1)) for a permutation, sum d^2 exact in integers.
double spearman(const std::vector<std::int32_t> &ranks) {
  std::int64_t d2 = 0;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const std::int64_t d = static_cast<std::int64_t>(i) - ranks[i];
    d2 += d * d;
  }
  const auto n = static_cast<double>(ranks.size());
  return 1.0 - 6.0 * static_cast<double>(d2) / (n * (n * n - 1.0));
}

// The discordant pairs j < i with ranks[j] >= ranks[i] (a tie counts as discordant), by
// merge sort in O(n log n): independent of the pair loop.
std::int64_t discordantPairs(std::vector<std::int32_t> v) {
  std::vector<std::int32_t> tmp(v.size());
  std::int64_t count = 0;
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, v.size()),
                        hi = std::min(lo + 2 * width, v.size());
      std::size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) {
        if (v[a] < v[b]) {
          tmp[out++] = v[a++];
        } else {  // every left element still waiting is >= v[b] and earlier than it
          count += static_cast<std::int64_t>(mid - a);
          tmp[out++] = v[b++];
        }
      }
      while (a < mid) tmp[out++] = v[a++];
      while (b < hi) tmp[out++] = v[b++];
    }
    v.swap(tmp);
  }
  return count;
}

std::vector<std::int32_t> randomPermutation(std::size_t n, std::mt19937 &rng) {
  std::vector<std::int32_t> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::shuffle(p.begin(), p.end(), rng);
  return p;
}

// An allocator that counts what is asked of it and can refuse.
struct CountingAllocator {
  int obtained = 0;
  int released = 0;
  std::size_t bytes = 0;
  bool refuse = false;
  void *last = nullptr;
  bool releasedWrongBlock = false;

  cumulon_core::Allocator allocator() {
    return {[](std::size_t size, void *context) -> void * {
              auto &self = *static_cast<CountingAllocator *>(context);
              ++self.obtained;
              self.bytes += size;
              self.last = self.refuse ? nullptr : std::malloc(size);
              return self.last;
            },
            [](void *block, void *context) {
              auto &self = *static_cast<CountingAllocator *>(context);
              ++self.released;
              self.releasedWrongBlock |= block != self.last;
              std::free(block);
            },
            this};
  }
};

unsigned freshSeed() {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  return seed;
}

// --- both exports as a host calls them --------------------------------------------------

struct RankCase {
  const char *name;
  std::vector<std::int32_t> ranks;
  std::optional<double> rho;  // to 1e-12; unset where ranks leave 0 .. n-1
  double tau;                 // exact
  const char *rhoLine;        // nullptr: check against the C library's own spelling
  const char *tauLine;
};

class RankCases : public testing::TestWithParam<RankCase> {};

TEST_P(RankCases, StoreThenPrintTheValue) {
  const RankCase &c = GetParam();
  HostVector<std::int32_t> ranks(c.ranks);
  auto n = scalar(static_cast<std::int32_t>(c.ranks.size()));
  auto rho = scalar(-99.0);
  auto tau = scalar(-99.0);
  // Parameters 1 and 2 are never read: null here.
  const auto rhoIo =
      captureStreams([&] { rho_EC(nullptr, nullptr, ranks.data(), n.data(), rho.data()); });
  const auto tauIo =
      captureStreams([&] { tau_EC(nullptr, nullptr, ranks.data(), n.data(), tau.data()); });
  if (c.rho) {
    if (std::isnan(*c.rho))
      EXPECT_EQ(bitsOf(rho[0]), bitsOf(*c.rho));  // the positive quiet NaN, on every target
    else
      EXPECT_NEAR(rho[0], *c.rho, 1e-12);
    EXPECT_EQ(rhoIo.out, c.rhoLine ? std::string(c.rhoLine) : formatted(" %f \n", rho[0]));
    EXPECT_EQ(rhoIo.err, "");
  }
  if (std::isnan(c.tau))
    EXPECT_EQ(bitsOf(tau[0]), bitsOf(c.tau));
  else
    EXPECT_EQ(tau[0], c.tau);
  EXPECT_EQ(tauIo.out, c.tauLine ? std::string(c.tauLine) : formatted(" %f  \n", tau[0]));
  EXPECT_EQ(tauIo.err, "");
  EXPECT_EQ(ranks.values(), c.ranks);
  EXPECT_TRUE(ranks.intact() && rho.intact() && tau.intact());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Worked, RankCases,
    testing::Values(
        RankCase{"Identity", {0, 1, 2, 3, 4, 5}, 1.0, 1.0, " 1.000000 \n", " 1.000000  \n"},
        RankCase{"Reversed", {4, 3, 2, 1, 0}, -1.0, -1.0, " -1.000000 \n", " -1.000000  \n"},
        RankCase{"PairConcordant", {0, 1}, 1.0, 1.0, " 1.000000 \n", " 1.000000  \n"},
        RankCase{"PairDiscordant", {1, 0}, -1.0, -1.0, " -1.000000 \n", " -1.000000  \n"},
        // S = 0; Spearman: 1 - 6 * 10 / 60 = 0.
        RankCase{"Independent", {1, 3, 0, 2}, 0.0, 0.0, nullptr, " 0.000000  \n"},
        // Ranks need not be distinct: the tie is discordant for tau; rho is 12 * 0.75 / 3.
        RankCase{"Tie", {0, 0}, 3.0, -1.0, " 3.000000 \n", " -1.000000  \n"},
        // 0 / 0 for both, stored as the positive quiet NaN: "nan", never "-nan".
        RankCase{"Single", {0}, kNaN, kNaN, " nan \n", " nan  \n"},
        // tau compares any 32-bit values as signed integers: S = 1 - 1 + 1.
        RankCase{"ExtremeValuesForTau",
                 {kMin, kMax, 0},
                 std::nullopt,
                 1.0 / 3.0,
                 nullptr,
                 " 0.333333  \n"}),
    [](const testing::TestParamInfo<RankCase> &info) { return info.param.name; });

TEST(RankDependence, SizeBelowOneStoresAndPrintsNaNWithoutReadingRanks) {
  for (std::int32_t size : {0, -1, kMin}) {
    auto n = scalar(size);
    auto rho = scalar(5.0);
    auto tau = scalar(5.0);
    const auto io = captureStreams([&] {
      rho_EC(nullptr, nullptr, nullptr, n.data(), rho.data());
      tau_EC(nullptr, nullptr, nullptr, n.data(), tau.data());
    });
    EXPECT_EQ(bitsOf(rho[0]), bitsOf(kNaN)) << size;
    EXPECT_EQ(bitsOf(tau[0]), bitsOf(kNaN)) << size;
    EXPECT_EQ(io.out, " nan \n nan  \n");
  }
  CountingAllocator counting;
  EXPECT_TRUE(std::isnan(cumulon_core::rhoOfRanks({}, counting.allocator())));
  EXPECT_EQ(counting.obtained, 0);
}

// --- rho ----------------------------------------------------------------------------

TEST(Rho, BitIdenticalToTheFullMatrixEvaluation) {
  // Every permutation up to n = 6, then random rank vectors (permutations and vectors with
  // repeated ranks) up to n = 300.
  for (std::size_t n = 1; n <= 6; ++n) {
    std::vector<std::int32_t> p(n);
    std::iota(p.begin(), p.end(), 0);
    do {
      ASSERT_EQ(bitsOf(cumulon_core::rhoOfRanks(p)), bitsOf(rhoByMatrix(p)))
          << testing::PrintToString(p);
    } while (std::next_permutation(p.begin(), p.end()));
  }
  const unsigned seed = freshSeed();
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 120; ++trial) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(7, 300)(rng);
    std::vector<std::int32_t> r = randomPermutation(n, rng);
    if (trial % 2 == 1)
      for (std::int32_t &x : r)
        x = std::uniform_int_distribution<std::int32_t>(0, static_cast<std::int32_t>(n) - 1)(rng);
    ASSERT_EQ(bitsOf(cumulon_core::rhoOfRanks(r)), bitsOf(rhoByMatrix(r)))
        << "seed " << seed << " trial " << trial << " n " << n;
  }
}

TEST(Rho, AgreesWithSpearmanOnRandomPermutations) {
  const unsigned seed = freshSeed();
  std::mt19937 rng(seed);
  double worst = 0;
  for (std::size_t n : {2, 3, 4, 5, 8, 31, 100, 257, 1000, 2000})
    for (int trial = 0; trial < 3; ++trial) {
      const std::vector<std::int32_t> p = randomPermutation(n, rng);
      const double rho = cumulon_core::rhoOfRanks(p);
      const double ref = spearman(p);
      // n^2 roundings of a running sum whose terms are at most 1 in size.
      const double bound = 4.0 * static_cast<double>(n * n) * kEps;
      EXPECT_NEAR(rho, ref, bound) << "seed " << seed << " n " << n;
      worst = std::max(worst, std::fabs(rho - ref));
    }
  std::printf("largest |rho - Spearman| = %.3g\n", worst);
}

TEST(Rho, MonotonePermutationsCanLieBeyondOneAsTheHeaderSays) {
  // The figures cumulon.h gives its callers, so that they know to clamp: the excess over
  // +-1 of rho on the identity and the reversed permutation, in units of 2^-52 (0 where rho
  // is within [-1, 1]). Small sizes where one, the other or both overshoot, and the worst
  // size up to 2000.
  struct Case {
    std::int32_t n;
    double identityExcess, reversedExcess;
  };
  const Case cases[] = {{2, 0, 0}, {4, 0, 0}, {5, 1, 0}, {7, 0, 1}, {9, 1, 2}, {1677, 3313, 3311}};
  const auto excess = [](double rho) { return std::max(0.0, (std::fabs(rho) - 1.0) / kEps); };
  for (const Case &c : cases) {
    std::vector<std::int32_t> up(static_cast<std::size_t>(c.n)), down(up.size());
    std::iota(up.begin(), up.end(), 0);
    std::reverse_copy(up.begin(), up.end(), down.begin());
    EXPECT_EQ(excess(cumulon_core::rhoOfRanks(up)), c.identityExcess) << "identity, n " << c.n;
    EXPECT_EQ(excess(cumulon_core::rhoOfRanks(down)), c.reversedExcess) << "reversed, n " << c.n;
  }
}

TEST(Rho, RanksOutsideTheRowAreHarmless) {
  // One row of counts: a rank below 0 counts in every column (as rank 0 does), a rank above
  // n - 1 in none (its row adds nothing). Exactly sized ranks, so any stray read is caught.
  struct OutOfRange {
    std::vector<std::int32_t> ranks;
    std::vector<std::int32_t> equivalent;  // -1 here: the row marks nothing
  };
  const std::vector<OutOfRange> cases{
      {{-1, 1, 2}, {0, 1, 2}},
      {{kMin, 2, 1, 0}, {0, 2, 1, 0}},
      {{0, 3, 1}, {0, -1, 1}},
      {{kMax, kMin, 7, -7}, {-1, 0, -1, 0}},
  };
  for (const OutOfRange &c : cases) {
    HostVector<std::int32_t> ranks(c.ranks);
    auto n = scalar(static_cast<std::int32_t>(c.ranks.size()));
    auto rho = scalar(0.0);
    captureStreams([&] { rho_EC(nullptr, nullptr, ranks.data(), n.data(), rho.data()); });
    EXPECT_EQ(bitsOf(rho[0]), bitsOf(rhoByMatrix(c.equivalent))) << testing::PrintToString(c.ranks);
    EXPECT_TRUE(ranks.intact() && rho.intact());
  }
}

TEST(Rho, ScratchIsOneRowObtainedOnceAndReleased) {
  // n = 40,000: the n-by-n matrix would be 6.4 GB, the row is 160,000 bytes.
  const unsigned seed = freshSeed();
  std::mt19937 rng(seed);
  const std::size_t n = 40000;
  const std::vector<std::int32_t> p = randomPermutation(n, rng);
  CountingAllocator counting;
  double rho = 0;
  const auto io = captureStreams([&] { cumulon_core::rho_EC(p, rho, counting.allocator()); });
  std::printf("n = %zu: scratch %zu bytes in %d block(s)\n", n, counting.bytes, counting.obtained);
  EXPECT_EQ(counting.obtained, 1);
  EXPECT_EQ(counting.released, 1);
  EXPECT_FALSE(counting.releasedWrongBlock);
  EXPECT_EQ(counting.bytes, n * sizeof(std::int32_t));
  EXPECT_NEAR(rho, spearman(p), 4.0 * static_cast<double>(n * n) * kEps) << "seed " << seed;
  EXPECT_EQ(io.out, formatted(" %f \n", rho));
}

TEST(Rho, RefusedScratchStoresAndPrintsNaN) {
  CountingAllocator refusing;
  refusing.refuse = true;
  const std::vector<std::int32_t> p{2, 0, 1};
  double rho = 0;
  const auto io = captureStreams([&] { cumulon_core::rho_EC(p, rho, refusing.allocator()); });
  EXPECT_TRUE(std::isnan(rho));
  EXPECT_EQ(io.out, formatted(" %f \n", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(refusing.obtained, 1);
  EXPECT_EQ(refusing.released, 0);  // nothing was obtained, so nothing goes back
}

TEST(Rho, ScratchWhoseSizeOverflowsIsRefusedWithoutAsking) {
  // On a 32-bit host n * sizeof(count) passes SIZE_MAX long before n passes 2^31.
  CountingAllocator counting;
  const cumulon_core::Scratch<std::int32_t> row(counting.allocator(), SIZE_MAX / 2);
  EXPECT_FALSE(row);
  EXPECT_EQ(counting.obtained, 0);
}

// --- tau ----------------------------------------------------------------------------

TEST(Tau, AgreesWithAnIndependentPairCount) {
  // Random permutations up to n = 2000, then vectors over the whole 32-bit range with many
  // ties (small value sets) and without.
  const unsigned seed = freshSeed();
  std::mt19937 rng(seed);
  const auto check = [&](const std::vector<std::int32_t> &r) {
    const auto n = static_cast<std::int64_t>(r.size());
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t discordant = discordantPairs(r);
    const double score = cumulon_core::tauPairLoop(r);
    EXPECT_EQ(score, static_cast<double>(pairs - 2 * discordant)) << "seed " << seed << " n " << n;
    const double ref = static_cast<double>(pairs - 2 * discordant) / static_cast<double>(pairs);
    EXPECT_NEAR(cumulon_core::tauOfRanks(r), ref, 2 * kEps) << "seed " << seed << " n " << n;
  };
  for (std::size_t n : {2, 3, 4, 5, 8, 31, 100, 257, 1000, 2000})
    for (int trial = 0; trial < 3; ++trial) check(randomPermutation(n, rng));
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 400)(rng);
    const std::int32_t lo = trial % 2 == 0 ? -3 : kMin, hi = trial % 2 == 0 ? 3 : kMax;
    std::vector<std::int32_t> r(n);
    for (std::int32_t &x : r) x = std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    check(r);
  }
}

}  // namespace
