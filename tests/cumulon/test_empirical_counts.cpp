// cumulon (empirical distribution counts at grid points) and empircop (the cumulative count
// matrix), called as a host calls them: every vector in its own exactly-sized block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "empirical_counts.h"
#include "host_vector.h"

namespace {

using testsupport::captureStreams;
using testsupport::HostVector;
using testsupport::scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kUnset = -7;  // what the caller passes in counts

std::string lengthLine(std::int32_t n) {
  return "Total length of the array  " + std::to_string(n) + "\n";
}

// ---------------------------------------------------------------------------------------
// cumulon

struct MergeCase {
  const char *name;
  std::vector<double> grid;
  std::vector<double> sample;
  std::vector<std::int32_t> expected;  // counts after the call; kUnset where not written
};

class CumulonCases : public testing::TestWithParam<MergeCase> {};

TEST_P(CumulonCases, WritesCountsBelowTheLargestSampleValueOnly) {
  const MergeCase &c = GetParam();
  HostVector<double> grid(c.grid);
  HostVector<double> sample(c.sample);
  HostVector<std::int32_t> counts(c.grid.size(), kUnset);
  auto nGrid = scalar(static_cast<std::int32_t>(c.grid.size()));
  auto nSample = scalar(static_cast<std::int32_t>(c.sample.size()));
  const auto io = captureStreams(
      [&] { cumulon(grid.data(), sample.data(), nGrid.data(), nSample.data(), counts.data()); });
  EXPECT_EQ(counts.values(), c.expected);
  EXPECT_EQ(io.out, lengthLine(static_cast<std::int32_t>(c.sample.size())));
  EXPECT_EQ(io.err, "");
  EXPECT_TRUE(grid.intact() && sample.intact() && counts.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Merge, CumulonCases,
    testing::Values(
        MergeCase{"LastGridPointAboveSampleKeepsItsValue", {0.5, 1.5, 2.5}, {1, 2}, {0, 1, kUnset}},
        MergeCase{"SampleValueEqualToGridPointCounts", {2}, {1, 2, 3}, {2}},
        MergeCase{"TiedSampleValuesCountEach", {1, 2}, {1, 1, 1, 3}, {3, 3}},
        MergeCase{"AllGridBelowSample", {-1, 0, 0.5}, {1, 2}, {0, 0, 0}},
        MergeCase{"AllGridAtOrAboveLargestSample", {2, 3, 9}, {1, 2}, {kUnset, kUnset, kUnset}},
        MergeCase{"EmptySample", {1, 2}, {}, {kUnset, kUnset}},
        MergeCase{"EmptyGrid", {}, {1, 2}, {}},
        // A NaN sample value is above no grid point: the pass moves on without counting it.
        MergeCase{"NaNSampleValueAdvancesNothing", {0.5, 2, 4}, {1, kNaN, 3}, {0, 2, kUnset}},
        // Not ascending: the steps give what they give (here both grid points get 1).
        MergeCase{"UnsortedGridFollowsTheSteps", {2, 1}, {0, 3}, {1, 1}}),
    [](const testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

TEST(Cumulon, NegativeLengthsPrintAsPassedAndTouchNothing) {
  // Null vectors: with lengths below 1 not one element may be read or written.
  for (const auto &lengths : {std::pair{-3, 2}, std::pair{2, -1}, std::pair{-1, -5}}) {
    const int g = lengths.first;
    const int s = lengths.second;
    auto nGrid = scalar<std::int32_t>(g);
    auto nSample = scalar<std::int32_t>(s);
    const auto held = [](int length) { return static_cast<std::size_t>(length > 0 ? length : 0); };
    HostVector<double> grid(held(g), 0.0);
    HostVector<double> sample(held(s), 1.0);
    HostVector<std::int32_t> counts(held(g), kUnset);
    const auto io = captureStreams([&] {
      cumulon(g > 0 ? grid.data() : nullptr, s > 0 ? sample.data() : nullptr, nGrid.data(),
              nSample.data(), g > 0 ? counts.data() : nullptr);
    });
    EXPECT_EQ(io.out, lengthLine(s));
    for (std::int32_t v : counts.values()) EXPECT_EQ(v, kUnset);
  }
}

TEST(Cumulon, AgreesWithDirectCountOnRandomAscendingData) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 200; ++trial) {
    // Small integers, so that ties between and within the vectors are frequent.
    std::uniform_int_distribution<int> size(0, 30), value(0, 12);
    std::vector<double> g(static_cast<std::size_t>(size(rng))),
        s(static_cast<std::size_t>(size(rng)));
    for (double &x : g) x = value(rng) * 0.5;
    for (double &x : s) x = value(rng) * 0.5;
    std::sort(g.begin(), g.end());
    std::sort(s.begin(), s.end());
    std::vector<std::int32_t> counts(g.size(), kUnset);
    captureStreams(
        [&] { cumulon_core::cumulon(static_cast<std::int32_t>(s.size()), g, s, counts); });
    for (std::size_t k = 0; k < g.size(); ++k) {
      std::int32_t notAbove = 0;
      for (double x : s) notAbove += x <= g[k] ? 1 : 0;
      const bool written = !s.empty() && g[k] < s.back();
      EXPECT_EQ(counts[k], written ? notAbove : kUnset) << "seed " << seed << " trial " << trial;
    }
  }
}

// ---------------------------------------------------------------------------------------
// empircop

// The cumulative sums by their definition, in 64 bits, then reduced modulo 2^32 as the
// library's wrapping sums are.
std::vector<std::int32_t> cumulativeByDefinition(int n, const std::vector<std::int32_t> &a) {
  std::vector<std::int32_t> s(a.size());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      std::int64_t total = 0;
      for (int r2 = 0; r2 <= r; ++r2)
        for (int c2 = 0; c2 <= c; ++c2) total += a[static_cast<std::size_t>(r2 + n * c2)];
      s[static_cast<std::size_t>(r + n * c)] =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
    }
  return s;
}

struct CumulativeCase {
  const char *name;
  std::int32_t n;
  std::vector<std::int32_t> cells;     // column-major
  std::vector<std::int32_t> expected;  // column-major
};

class EmpircopCases : public testing::TestWithParam<CumulativeCase> {};

TEST_P(EmpircopCases, WritesEveryCumulativeCell) {
  const CumulativeCase &c = GetParam();
  HostVector<std::int32_t> cells(c.cells);
  HostVector<std::int32_t> cum(c.cells.size(), kUnset);
  auto n = scalar(c.n);
  const auto io = captureStreams([&] { empircop(n.data(), cells.data(), cum.data()); });
  EXPECT_EQ(cum.values(), c.expected);
  EXPECT_EQ(cells.values(), c.cells);
  EXPECT_EQ(io.out, lengthLine(c.n));  // the order itself, not n * n
  EXPECT_EQ(io.err, "");
  EXPECT_TRUE(cells.intact() && cum.intact());
}

constexpr std::int32_t kBig = 1610612736;  // 1.5 * 2^30: two of them pass 2^31

INSTANTIATE_TEST_SUITE_P(
    Recurrence, EmpircopCases,
    testing::Values(
        CumulativeCase{"OrderOne", 1, {5}, {5}},
        CumulativeCase{"Diagonal", 2, {1, 0, 0, 1}, {1, 1, 1, 2}},
        // Column-major: cells (1, 0) = 2 and (0, 1) = 3 must not trade places.
        CumulativeCase{"Orientation", 2, {1, 2, 3, 4}, {1, 3, 4, 10}},
        // S(1, 0) + S(0, 1) = 3 * 2^30 passes 2^31 although S(1, 1) = 1.5 * 2^30 fits: the
        // wrapping sums give the exact count, and signed sums would be undefined here.
        CumulativeCase{"IntermediateAbove2To31", 2, {kBig, 0, 0, 0}, {kBig, kBig, kBig, kBig}},
        // The 0/1 matrix of the permutation (2, 0, 3, 1): rank of the second coordinate of
        // the observation whose first coordinate has rank r sits in row r.
        CumulativeCase{"RankPermutation",
                       4,
                       {0, 1, 0, 0, /**/ 0, 0, 0, 1, /**/ 1, 0, 0, 0, /**/ 0, 0, 1, 0},
                       {0, 1, 1, 1, /**/ 0, 1, 1, 2, /**/ 1, 2, 2, 3, /**/ 1, 2, 3, 4}}),
    [](const testing::TestParamInfo<CumulativeCase> &info) { return info.param.name; });

TEST(Empircop, OrderBelowOnePrintsAndTouchesNothing) {
  for (std::int32_t order : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    auto n = scalar(order);
    // Null matrices: nothing may be read or written.
    const auto io = captureStreams([&] { empircop(n.data(), nullptr, nullptr); });
    EXPECT_EQ(io.out, lengthLine(order));
  }
}

TEST(Empircop, AgreesWithDefinitionModulo2To32OnRandomMatrices) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 1 + trial % 9;
    // Half the trials in small counts, half over the whole 32-bit range (sums that wrap).
    std::uniform_int_distribution<std::int32_t> small(0, 3),
        any(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    std::vector<std::int32_t> a(static_cast<std::size_t>(n * n));
    for (std::int32_t &x : a) x = trial % 2 == 0 ? small(rng) : any(rng);
    HostVector<std::int32_t> cells(a);
    HostVector<std::int32_t> cum(a.size(), kUnset);
    auto order = scalar<std::int32_t>(n);
    captureStreams([&] { empircop(order.data(), cells.data(), cum.data()); });
    EXPECT_EQ(cum.values(), cumulativeByDefinition(n, a)) << "seed " << seed << " n " << n;
    EXPECT_TRUE(cells.intact() && cum.intact());
  }
}

TEST(Empircop, InPlaceGivesTheSameSums) {
  // Each cell of the input is read just before the output cell at its position is written,
  // so one matrix may serve as both.
  const std::vector<std::int32_t> a{3, 0, 1, 2, 5, 0, 1, 1, 4};
  HostVector<std::int32_t> m(a);
  auto n = scalar<std::int32_t>(3);
  captureStreams([&] { empircop(n.data(), m.data(), m.data()); });
  EXPECT_EQ(m.values(), cumulativeByDefinition(3, a));
}

}  // namespace
