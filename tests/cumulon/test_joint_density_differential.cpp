// The histogram's search for a bin against the scan it replaces: on ascending shifted edges,
// the search (by a guess from the spacing, checked against the edges, or by bisection) must
// stop at the scan's index for every coordinate, NaN and infinities included; and the
// ascending check must send every axis the search cannot serve to the scan. Seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "bin_search.h"
#include "joint_density.h"

namespace {

using cumulon_core::scanFirstEdgeAtOrAbove;
using cumulon_core::shiftedEdgesAscending;
using cumulon_core::SortedAxis;

constexpr std::uint64_t kSeed = 4242;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ascending edges of several kinds: evenly spread, uneven, with repeated edges, with one far
// outlier (a bad guess everywhere), and on a coarse lattice so that coordinates hit edges.
std::vector<double> ascendingEdges(std::mt19937_64 &rng, std::size_t nBins, int kind) {
  std::vector<double> e(nBins);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double at = -1.0 + unit(rng);
  for (std::size_t m = 0; m < nBins; ++m) {
    switch (kind) {
      case 0:
        e[m] = -2.0 + 0.125 * static_cast<double>(m);
        break;
      case 1:
        at += unit(rng) * unit(rng);
        e[m] = at;
        break;
      case 2:
        at += rng() % 3 == 0 ? 0.0 : 0.25;
        e[m] = at;
        break;
      default:
        e[m] = m + 1 == nBins ? 1e12 : 0.1 * static_cast<double>(m);
        break;
    }
  }
  return e;
}

double coordinateNear(std::mt19937_64 &rng, const std::vector<double> &edges, double shift) {
  switch (rng() % 12) {
    case 0:
      return kNaN;
    case 1:
      return kInf;
    case 2:
      return -kInf;
    case 3:
      return edges[rng() % edges.size()] - shift;  // exactly on a shifted edge
    case 4:
      return edges[rng() % edges.size()];  // on an unshifted edge
    default: {
      std::uniform_real_distribution<double> spread(edges.front() - 1.0, edges.back() + 1.0);
      return spread(rng);
    }
  }
}

TEST(BinSearchDifferential, SearchStopsWhereTheScanStops) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const double shifts[] = {0.0, 0.01, -0.3, 1e-17, 5.0};
  for (int round = 0; round < 400; ++round) {
    const std::size_t nBins = 1 + rng() % (round % 4 == 0 ? 2000 : 40);
    const std::vector<double> edges = ascendingEdges(rng, nBins, round % 4);
    const double shift = shifts[rng() % std::size(shifts)];
    ASSERT_TRUE(shiftedEdgesAscending(edges, shift)) << "round " << round;
    const SortedAxis axis(edges, shift);
    for (int p = 0; p < 200; ++p) {
      const double u = coordinateNear(rng, edges, shift);
      ASSERT_EQ(axis.firstEdgeAtOrAbove(u), scanFirstEdgeAtOrAbove(edges, shift, u))
          << "round " << round << ", nBins " << nBins << ", shift " << shift << ", u " << u;
    }
  }
}

TEST(BinSearchDifferential, AscendingCheckRejectsWhatTheSearchCannotServe) {
  struct Case {
    std::vector<double> edges;
    double shift;
    bool ascending;
  };
  const Case cases[] = {
      {{0.0, 0.5}, 0.0, true},
      {{0.5}, 0.0, true},
      {{kNaN}, 0.0, false},
      {{0.0, 0.0, 0.0}, 0.0, true},  // repeats keep the test monotone
      {{0.0, 0.5, 0.4}, 0.0, false},
      {{0.0, kNaN, 1.0}, 0.0, false},
      {{-kInf, 0.0, kInf}, 0.0, true},
      {{-kInf, 0.0}, -kInf, false},  // -inf - (-inf) is NaN
      {{0.0, 1.0}, kNaN, false},
      {{1.0, 1.0 + 1e-16}, 0.0, true},  // equal once shifted is still ascending
  };
  for (const Case &c : cases)
    EXPECT_EQ(shiftedEdgesAscending(c.edges, c.shift), c.ascending)
        << c.edges.size() << " edges, first " << c.edges[0] << ", shift " << c.shift;
}

// The whole histogram against the plain scan histogram, ascending and unordered edges alike.
TEST(BinSearchDifferential, HistogramMatchesTheScanHistogram) {
  std::mt19937_64 rng(kSeed + 1);
  for (int round = 0; round < 120; ++round) {
    const std::size_t nBins = 1 + rng() % 60;
    std::vector<double> bx = ascendingEdges(rng, nBins, round % 4);
    std::vector<double> by = ascendingEdges(rng, nBins, (round + 1) % 4);
    if (round % 5 == 0) std::swap(bx[0], bx[nBins - 1]);  // not ascending: scanned
    const double sx = round % 2 ? 0.01 : 0.0;
    const double sy = round % 3 ? -0.02 : 0.0;
    // Up to several blocks of points, so that blocks of every fill meet the edges.
    const std::size_t n = rng() % (round % 3 == 0 ? 2000 : 300);
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = coordinateNear(rng, bx, sx);
      y[i] = coordinateNear(rng, by, sy);
    }
    std::vector<double> want(nBins * nBins, 0.5);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = scanFirstEdgeAtOrAbove(bx, sx, x[i]);
      const std::size_t k = scanFirstEdgeAtOrAbove(by, sy, y[i]);
      if (j > 0 && k > 0) want[(j - 1) + nBins * (k - 1)] += 1.0;
    }
    std::vector<double> got(nBins * nBins, 0.5);
    cumulon_core::jointDensity(x, y, bx, by, got, sx, sy);
    ASSERT_EQ(got, want) << "round " << round << ", nBins " << nBins;
  }
}

// The plain scan, reading the host's memory afresh at every step as a host sees it.
void scanHistogram(const double *x, const double *y, std::size_t n, const double *bx,
                   const double *by, std::size_t nBins, double *counts, double sx, double sy) {
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = 0, k = 0;
    while (j < nBins && !(bx[j] - sx >= x[i])) ++j;
    while (k < nBins && !(by[k] - sy >= y[i])) ++k;
    if (j > 0 && k > 0) counts[(j - 1) + nBins * (k - 1)] += 1.0;
  }
}

// Uniform points over edges m / nBins: every cell in use, the increments spread over the
// whole matrix, many blocks of points; the counts must be the scan's, cell for cell.
TEST(BinSearchDifferential, FullGridMatchesTheScan) {
  std::mt19937_64 rng(kSeed + 2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t nBins = 61, n = 100003;
  std::vector<double> edges(nBins), x(n), y(n);
  for (std::size_t m = 0; m < nBins; ++m) edges[m] = static_cast<double>(m) / nBins;
  for (std::size_t i = 0; i < n; ++i) {
    // Some points exactly on an edge, where the guess from the spacing is one too high.
    x[i] = i % 50 == 0 ? edges[rng() % nBins] : unit(rng);
    y[i] = unit(rng);
  }
  std::vector<double> want(nBins * nBins, 0.0), got(nBins * nBins, 0.0);
  scanHistogram(x.data(), y.data(), n, edges.data(), edges.data(), nBins, want.data(), 0.0, 0.0);
  cumulon_core::jointDensity(x, y, edges, edges, got, 0.0, 0.0);
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::count(want.begin(), want.end(), 0.0), 0);  // the grid is full indeed
}

// A host may pass one vector as both the counts and an input: each increment then changes
// what later points read (coordinates or edges), and the result must still be the scan's.
TEST(BinSearchDifferential, CountsSharingAnInputFollowTheScan) {
  struct Case {
    const char *what;
    std::size_t xAt, yAt, bxAt, byAt, countsAt;  // offsets into one buffer
  };
  const std::size_t nBins = 3, n = 600;
  const Case cases[] = {
      {"counts over x", 0, 700, 1400, 1410, 0},
      {"counts over the end of y", 700, 0, 1400, 1410, 595},
      {"counts over the first axis's edges", 0, 700, 1400, 1410, 1402},
      {"counts over the second axis's edges", 0, 700, 1400, 1410, 1408},
  };
  for (const Case &c : cases) {
    std::vector<double> want(1500), got;
    for (std::size_t i = 0; i < n; ++i) {
      want[c.xAt + i] = static_cast<double>(i % 7) * 0.4 - 0.1;
      want[c.yAt + i] = static_cast<double>(i % 5) * 0.5 - 0.1;
    }
    for (std::size_t m = 0; m < nBins; ++m) {
      want[c.bxAt + m] = -0.5 + static_cast<double>(m);
      want[c.byAt + m] = -0.5 + static_cast<double>(m);
    }
    got = want;
    double *w = want.data(), *g = got.data();
    scanHistogram(w + c.xAt, w + c.yAt, n, w + c.bxAt, w + c.byAt, nBins, w + c.countsAt, 0.0, 0.0);
    cumulon_core::jointDensity({g + c.xAt, n}, {g + c.yAt, n}, {g + c.bxAt, nBins},
                               {g + c.byAt, nBins}, {g + c.countsAt, nBins * nBins}, 0.0, 0.0);
    EXPECT_EQ(got, want) << c.what;
  }
}

}  // namespace
