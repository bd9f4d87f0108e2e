// jointDensity: bins by shifted edges, the cell layout, points with no bin, and a bin count
// below 1, called as a host calls it with every vector exactly sized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "host_vector.h"

namespace {

using testsupport::captureStreams;
using testsupport::HostVector;
using testsupport::scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Histogram {
  std::vector<double> x, y, breaksX, breaksY;
  double shiftX = 0, shiftY = 0;
  std::vector<double> counts;  // nBins * nBins cells, column-major

  // Calls the export and returns the counts; prints nothing, writes nothing outside.
  std::vector<double> run() {
    HostVector<double> hx(x), hy(y), bx(breaksX), by(breaksY), cells(counts);
    auto n = scalar(static_cast<std::int32_t>(x.size()));
    auto nBins = scalar(static_cast<std::int32_t>(breaksX.size()));
    auto sx = scalar(shiftX), sy = scalar(shiftY);
    const auto io = captureStreams([&] {
      jointDensity(hx.data(), hy.data(), n.data(), bx.data(), by.data(), nBins.data(), nullptr,
                   cells.data(), sx.data(), sy.data());
    });
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(io.err, "");
    EXPECT_TRUE(hx.intact() && hy.intact() && bx.intact() && by.intact() && cells.intact());
    return cells.values();
  }
};

struct BinCase {
  const char *name;
  Histogram h;
  std::vector<double> expected;
};

class JointDensityCases : public testing::TestWithParam<BinCase> {};

TEST_P(JointDensityCases, AddsOnePerPointToItsCell) {
  BinCase c = GetParam();
  EXPECT_EQ(c.h.run(), c.expected);
}

const std::vector<double> kHalves{0, 0.5};

INSTANTIATE_TEST_SUITE_P(
    Bins, JointDensityCases,
    testing::Values(
        // (0.5, 0.5) on the edge 0.5 of both axes goes to bin 0 of each; (1.0, 0.1) lies
        // above the highest edge of the first axis and goes to its last bin. Cell (a, b) at
        // a + 2 b: (0.25, 0.75) is cell (0, 1), index 2.
        BinCase{"EdgesCloseBinsAbove",
                {{0.25, 0.5, 1.0}, {0.75, 0.5, 0.1}, kHalves, kHalves, 0, 0, {0, 0, 0, 0}},
                {1, 1, 1, 0}},
        BinCase{"PositiveShiftMovesEdgesBelowTheirValue",
                {{0.5}, {0.5}, kHalves, kHalves, 0.01, 0.01, {0, 0, 0, 0}},
                {0, 0, 0, 1}},
        // Each axis has its own edges and its own shift (here the second shifted upwards).
        // (0.4, 35.5): edges x -0.5, 0.5, 1.5 and y 15, 25, 35 give cell (0, 2); (1.0, 25)
        // sits on the y edge 25: cell (1, 0); (2.0, 15.5): cell (2, 0).
        BinCase{"AxesKeepTheirOwnEdgesAndShifts",
                {{0.4, 1.0, 2.0},
                 {35.5, 25, 15.5},
                 {0, 1, 2},
                 {10, 20, 30},
                 0.5,
                 -5,
                 std::vector<double>(9, 0.0)},
                {0, 1, 1, 0, 0, 0, 1, 0, 0}},
        // A NaN coordinate compares false with every edge: the last bin of its axis.
        BinCase{"NaNCoordinateGoesToTheLastBin",
                {{kNaN, 0.25}, {0.25, kNaN}, kHalves, kHalves, 0, 0, {0, 0, 0, 0}},
                {0, 1, 1, 0}},
        // A NaN edge is passed over by the scan.
        BinCase{"NaNEdgeIsPassedOver",
                {{0.7}, {0.7}, {0, kNaN, 1}, {0, 1, 2}, 0, 0, std::vector<double>(9, 0.0)},
                {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        // Counts are added to what the caller passes, never cleared.
        BinCase{"AddsToPassedCounts",
                {{0.25, 0.75}, {0.25, 0.75}, kHalves, kHalves, 0, 0, {2, 5, 7, 0.5}},
                {3, 5, 7, 1.5}},
        BinCase{"NoPoints", {{}, {}, kHalves, kHalves, 0, 0, {4, 3, 2, 1}}, {4, 3, 2, 1}},
        // At or below the lowest shifted edge of either axis there is no bin: not counted.
        BinCase{"PointsWithoutABinAreNotCounted",
                {{0, 0.25, -kInf, 0.3, 0.3},
                 {0.25, 0, 0.25, -1, 0.3},
                 kHalves,
                 kHalves,
                 0,
                 0,
                 {0, 0, 0, 0}},
                {1, 0, 0, 0}},
        BinCase{"OneBinHoldsEveryPointAboveItsEdge",
                {{1e300, 0.1, kNaN}, {5, kInf, 0.2}, {0}, {0}, 0, 0, {0}},
                {3}}),
    [](const testing::TestParamInfo<BinCase> &info) { return info.param.name; });

TEST(JointDensity, SecondCallDoublesEveryCount) {
  Histogram h{{0.25, 0.5, 1.0, 0.9}, {0.75, 0.5, 0.1, 0.9}, kHalves, kHalves, 0, 0, {0, 0, 0, 0}};
  h.counts = h.run();
  EXPECT_EQ(h.run(), (std::vector<double>{2, 2, 2, 2}));
}

TEST(JointDensity, BinCountBelowOneWritesNothingAndReadsNoEdge) {
  for (std::int32_t bins : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    HostVector<double> x{0.5, 1.5}, y{0.5, 1.5};
    auto n = scalar<std::int32_t>(2), nBins = scalar(bins);
    auto sx = scalar(0.0), sy = scalar(0.0);
    // Null edges and counts: none of them may be touched.
    jointDensity(x.data(), y.data(), n.data(), nullptr, nullptr, nBins.data(), nullptr, nullptr,
                 sx.data(), sy.data());
    EXPECT_TRUE(x.intact() && y.intact());
  }
}

TEST(JointDensity, AgreesWithTheIntervalDefinitionOfTheBins) {
  // With ascending edges e - s, bin m < nBins - 1 holds e[m] - s < u <= e[m + 1] - s and the
  // last bin every u > e[nBins - 1] - s. Coordinates land on edges often (a coarse lattice).
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const auto binOf = [](const std::vector<double> &e, double s, double u) -> int {
    const int nb = static_cast<int>(e.size());
    if (!(u > e[0] - s)) return -1;
    for (int m = 0; m + 1 < nb; ++m)
      if (u <= e[static_cast<std::size_t>(m + 1)] - s) return m;
    return nb - 1;
  };
  for (int trial = 0; trial < 100; ++trial) {
    const int nb = std::uniform_int_distribution<int>(1, 7)(rng);
    std::uniform_int_distribution<int> lattice(-4, 20);
    Histogram h;
    for (auto *edges : {&h.breaksX, &h.breaksY}) {
      for (int m = 0; m < nb; ++m) edges->push_back(0.25 * lattice(rng));
      std::sort(edges->begin(), edges->end());
    }
    h.shiftX = trial % 3 == 0 ? 0.0 : 0.25 * lattice(rng);
    h.shiftY = trial % 3 == 0 ? 0.0 : 0.001;
    h.counts.assign(static_cast<std::size_t>(nb * nb), 0.0);
    std::vector<double> expected = h.counts;
    for (int i = std::uniform_int_distribution<int>(0, 40)(rng); i > 0; --i) {
      h.x.push_back(0.25 * lattice(rng));
      h.y.push_back(0.25 * lattice(rng));
      const int a = binOf(h.breaksX, h.shiftX, h.x.back()),
                b = binOf(h.breaksY, h.shiftY, h.y.back());
      if (a >= 0 && b >= 0) expected[static_cast<std::size_t>(a + nb * b)] += 1.0;
    }
    EXPECT_EQ(h.run(), expected) << "seed " << seed << " trial " << trial;
  }
}

}  // namespace
