// The hosts' rank layout (hosts/native/rank_layout.h) against a plain reference: comparison
// sorts, binary searches and ordered maps of the values, on random samples with many ties,
// both signs of zero, values that differ only in their last bits, and sizes around the radix
// sort's threshold and the few-values path's limits.
// Then what no reference shows: the rows' order, the second thread and the counts that pass
// 64 bits. Seeded; the seed is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "rank_layout.h"

namespace {

constexpr std::uint64_t kSeed = 20261221;

struct Layout {
  std::vector<std::int32_t> ranks, broken, centredX, centredY;
  std::vector<std::uint32_t> byFirst, bySecond;
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(CUMULON_RANK_COUNTS);
  int status = -1;
};

Layout run(const std::vector<double> &x, const std::vector<double> &y, int threads = 1) {
  const std::size_t n = x.size();
  Layout l;
  l.ranks.resize(n);
  l.broken.resize(n);
  l.centredX.resize(n);
  l.centredY.resize(n);
  l.byFirst.resize(n);
  l.bySecond.resize(n);
  l.status = cumulon_rank_layout(x.data(), y.data(), static_cast<std::int32_t>(n), threads,
                                 l.ranks.data(), l.byFirst.data(), l.broken.data(),
                                 l.bySecond.data(), l.centredX.data(), l.centredY.data(),
                                 l.counts.data());
  return l;
}

// What the layout must be, from its definition.
Layout reference(const std::vector<double> &x, const std::vector<double> &y) {
  const std::size_t n = x.size();
  Layout l;
  l.status = CUMULON_LAYOUT_OK;
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return x[a] != x[b] ? x[a] < x[b] : y[a] > y[b];
  });
  l.byFirst = order;
  std::vector<double> ys(y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());  // -0.0 == 0.0: one value
  for (std::uint32_t r : order)
    l.ranks.push_back(
        static_cast<std::int32_t>(std::lower_bound(ys.begin(), ys.end(), y[r]) - ys.begin() + 1));
  std::vector<std::uint32_t> bySecondPos(n);
  std::iota(bySecondPos.begin(), bySecondPos.end(), 0u);
  std::stable_sort(bySecondPos.begin(), bySecondPos.end(), [&](std::uint32_t p, std::uint32_t q) {
    const double a = y[order[p]], b = y[order[q]];
    return a != b ? a < b : p > q;
  });
  l.broken.resize(n);
  for (std::size_t k = 0; k < n; k++) {
    l.broken[bySecondPos[k]] = static_cast<std::int32_t>(k);
    l.bySecond.push_back(order[bySecondPos[k]]);
  }
  // The mid-rank doubled less n + 1: the values below plus the values not above, less n.
  const auto centred = [&](const std::vector<double> &v) {
    std::vector<double> sorted(v);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> c(n);
    for (std::size_t i = 0; i < n; i++) {
      const auto below = std::lower_bound(sorted.begin(), sorted.end(), v[i]) - sorted.begin();
      const auto notAbove = std::upper_bound(sorted.begin(), sorted.end(), v[i]) - sorted.begin();
      c[i] = static_cast<std::int32_t>(below + notAbove - static_cast<std::ptrdiff_t>(n));
    }
    return c;
  };
  l.centredX = centred(x);
  l.centredY = centred(y);
  l.counts.assign(CUMULON_RANK_COUNTS, 0);
  std::map<std::pair<double, double>, std::uint64_t> cells;  // -0.0 and 0.0: one key
  for (std::size_t i = 0; i < n; i++) cells[{x[i], y[i]}]++;
  for (const auto &[cell, t] : cells) l.counts[CUMULON_TIED_BOTH] += t * (t - 1) / 2;
  // The group sums; the samples here are small, so 64 bits hold them (the high words 0).
  const auto sums = [&](const std::vector<double> &v, int pairs, int distinct, int t1, int t2,
                        int t5) {
    std::map<double, std::uint64_t> size;
    for (double w : v) size[w]++;
    l.counts[distinct] = size.size();
    for (const auto &[value, t] : size) {
      l.counts[pairs] += t * (t - 1) / 2;
      l.counts[t1] += t * (t - 1);
      if (t >= 2) l.counts[t2] += t * (t - 1) * (t - 2);
      l.counts[t5] += t * (t - 1) * (2 * t + 5);
    }
  };
  sums(x, CUMULON_TIED_X, CUMULON_DISTINCT_X, CUMULON_T1_X, CUMULON_T2_X_LO, CUMULON_T5_X_LO);
  sums(y, CUMULON_TIED_Y, CUMULON_DISTINCT_Y, CUMULON_T1_Y, CUMULON_T2_Y_LO, CUMULON_T5_Y_LO);
  return l;
}

void expectSame(const Layout &got, const Layout &want, const std::string &what) {
  ASSERT_EQ(got.status, want.status) << what;
  EXPECT_EQ(got.ranks, want.ranks) << what;
  EXPECT_EQ(got.byFirst, want.byFirst) << what;
  EXPECT_EQ(got.broken, want.broken) << what;
  EXPECT_EQ(got.bySecond, want.bySecond) << what;
  EXPECT_EQ(got.centredX, want.centredX) << what;
  EXPECT_EQ(got.centredY, want.centredY) << what;
  EXPECT_EQ(got.counts, want.counts) << what;
}

// Thousands: 4000 whole numbers (few enough for the few-values path, but too many cells with
// another such column); Many: 5000, beyond the few-values path.
enum class Kind { Continuous, FewValues, SignedZeros, LastBits, Magnitudes, Thousands, Many };

// A column of one kind. LastBits: a few values each spread over a few ulps, so that rows
// agree in every bit but the last few (the sort's truncated key cannot tell them apart).
std::vector<double> column(std::mt19937_64 &rng, std::size_t n, Kind kind) {
  std::vector<double> v(n);
  std::normal_distribution<double> normal;
  for (double &e : v) {
    switch (kind) {
      case Kind::Continuous: e = normal(rng); break;
      case Kind::FewValues: e = static_cast<double>(rng() % 5) - 2.0; break;
      case Kind::SignedZeros: e = (rng() % 3 == 0) ? 1.5 : ((rng() % 2) ? 0.0 : -0.0); break;
      case Kind::LastBits: {
        double base = (rng() % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(rng() % 3));
        for (std::uint64_t k = rng() % 9; k > 0; k--)
          base = std::nextafter(base, std::numeric_limits<double>::infinity());
        e = base;
        break;
      }
      case Kind::Thousands: e = static_cast<double>(rng() % 4000); break;
      case Kind::Many: e = static_cast<double>(rng() % 5000) - 2500.5; break;
      case Kind::Magnitudes: {
        const double pool[] = {-std::numeric_limits<double>::max(), -1e300, -1.0,
                               -std::numeric_limits<double>::denorm_min(), 0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(), 1e-300, 1.0, 1e300,
                               std::numeric_limits<double>::max()};
        e = pool[rng() % 11];
        break;
      }
    }
  }
  return v;
}

TEST(RankLayout, MatchesThePlainReference) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const Kind kinds[] = {Kind::Continuous, Kind::FewValues, Kind::SignedZeros, Kind::LastBits,
                        Kind::Magnitudes, Kind::Many};
  // Around the radix sort's threshold (256) and below and above a few of its digit widths.
  for (std::size_t n : {1u, 2u, 3u, 17u, 255u, 256u, 257u, 1000u, 2049u, 3001u})
    for (Kind kx : kinds)
      for (Kind ky : kinds) {
        const auto x = column(rng, n, kx), y = column(rng, n, ky);
        expectSame(run(x, y), reference(x, y),
                   "n " + std::to_string(n) + " kinds " + std::to_string(static_cast<int>(kx)) +
                       "/" + std::to_string(static_cast<int>(ky)));
      }
}

// From 2^15 rows a column of at most 4096 values takes the few-values path, and two such
// columns of few enough cells are counted into place together.
TEST(RankLayout, LargeSamplesMatchThePlainReference) {
  std::mt19937_64 rng(kSeed + 4);
  const std::pair<Kind, Kind> pairs[] = {
      {Kind::FewValues, Kind::FewValues},  {Kind::SignedZeros, Kind::Magnitudes},
      {Kind::LastBits, Kind::FewValues},   {Kind::Thousands, Kind::Thousands},
      {Kind::Thousands, Kind::Continuous}, {Kind::Continuous, Kind::FewValues},
      {Kind::Many, Kind::SignedZeros},     {Kind::Continuous, Kind::Continuous}};
  for (std::size_t n : {32767u, 32768u, 70001u})
    for (const auto &[kx, ky] : pairs) {
      const auto x = column(rng, n, kx), y = column(rng, n, ky);
      expectSame(run(x, y, 2), reference(x, y),
                 "n " + std::to_string(n) + " kinds " + std::to_string(static_cast<int>(kx)) +
                     "/" + std::to_string(static_cast<int>(ky)));
    }
}

TEST(RankLayout, OnlyTheRequestedOutputsAreWritten) {
  std::mt19937_64 rng(kSeed + 1);
  const auto x = column(rng, 600, Kind::FewValues), y = column(rng, 600, Kind::Continuous);
  const Layout all = run(x, y);
  std::vector<std::int32_t> ranks(600, -7);
  std::vector<std::uint32_t> bySecond(600, 7);
  std::vector<std::uint64_t> counts(CUMULON_RANK_COUNTS, 9);
  // by_second alone still needs the layout's rows and broken ranks inside.
  ASSERT_EQ(cumulon_rank_layout(x.data(), y.data(), 600, 1, ranks.data(), nullptr, nullptr,
                                bySecond.data(), nullptr, nullptr, counts.data()),
            CUMULON_LAYOUT_OK);
  EXPECT_EQ(ranks, all.ranks);
  EXPECT_EQ(bySecond, all.bySecond);
  EXPECT_EQ(counts, all.counts);
}

// Rows in another order give the same layout values, the same counts, the same mid-ranks
// per row, and rows of the same values at each position.
TEST(RankLayout, DoesNotDependOnTheOrderOfTheRows) {
  std::mt19937_64 rng(kSeed + 2);
  for (std::size_t n : {40u, 5000u, 40000u}) {
    auto x = column(rng, n, Kind::FewValues), y = column(rng, n, Kind::SignedZeros);
    for (std::size_t i = 0; i < n; i += 7) x[i] = -x[i];  // both zero signs in x as well
    const Layout a = run(x, y);
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<double> px(n), py(n);
    for (std::size_t i = 0; i < n; i++) {
      px[i] = x[perm[i]];
      py[i] = y[perm[i]];
    }
    const Layout b = run(px, py);
    EXPECT_EQ(a.ranks, b.ranks);
    EXPECT_EQ(a.broken, b.broken);
    EXPECT_EQ(a.counts, b.counts);
    for (std::size_t i = 0; i < n; i++) {
      EXPECT_EQ(b.centredX[i], a.centredX[perm[i]]);
      EXPECT_EQ(b.centredY[i], a.centredY[perm[i]]);
      EXPECT_EQ(px[b.byFirst[i]], x[a.byFirst[i]]);
      EXPECT_EQ(py[b.byFirst[i]], y[a.byFirst[i]]);
      EXPECT_EQ(py[b.bySecond[i]], y[a.bySecond[i]]);
    }
  }
}

// The second thread sorts y while this one sorts x: the same result to the last element,
// from the size where it is used.
TEST(RankLayout, TwoThreadsGiveTheSameResult) {
  std::mt19937_64 rng(kSeed + 3);
  for (Kind kind : {Kind::Continuous, Kind::FewValues, Kind::LastBits}) {
    const auto x = column(rng, 70000, kind), y = column(rng, 70000, Kind::FewValues);
    expectSame(run(x, y, 2), run(x, y, 1), "kind " + std::to_string(static_cast<int>(kind)));
  }
}

// One group of t = 2.2e6: t (t - 1) (2 t + 5) and t (t - 1) (t - 2) pass 2^64; their two
// words against the product taken in 128 bits.
TEST(RankLayout, CubicTieSumsCarryPast64Bits) {
#ifdef __SIZEOF_INT128__
  const std::size_t n = 2200000;
  const std::vector<double> x(n, 3.0), y(n, -0.0);
  std::vector<std::uint64_t> counts(CUMULON_RANK_COUNTS);
  std::vector<std::int32_t> ranks(n);
  ASSERT_EQ(cumulon_rank_layout(x.data(), y.data(), static_cast<std::int32_t>(n), 2,
                                ranks.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                counts.data()),
            CUMULON_LAYOUT_OK);
  using u128 = unsigned __int128;
  const u128 t = n;
  const u128 t5 = t * (t - 1) * (2 * t + 5), t2 = t * (t - 1) * (t - 2);
  for (int lo : {CUMULON_T5_X_LO, CUMULON_T5_Y_LO}) {
    EXPECT_EQ(counts[lo], static_cast<std::uint64_t>(t5));
    EXPECT_EQ(counts[lo + 1], static_cast<std::uint64_t>(t5 >> 64));
    EXPECT_NE(counts[lo + 1], 0u);
    EXPECT_EQ(cumulon_count_double(counts.data(), lo), static_cast<double>(t5));
  }
  for (int lo : {CUMULON_T2_X_LO, CUMULON_T2_Y_LO}) {
    EXPECT_EQ(counts[lo], static_cast<std::uint64_t>(t2));
    EXPECT_EQ(counts[lo + 1], static_cast<std::uint64_t>(t2 >> 64));
  }
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  EXPECT_EQ(counts[CUMULON_TIED_BOTH], pairs);
  EXPECT_EQ(counts[CUMULON_DISTINCT_X], 1u);
  EXPECT_TRUE(std::all_of(ranks.begin(), ranks.end(), [](std::int32_t r) { return r == 1; }));
#else
  GTEST_SKIP() << "no 128-bit integers to check against";
#endif
}

// Two-word counts to the nearest double, ties to even, against the 128-bit conversion: the
// words just below, at and above half a double's spacing at 2^64 (4096), and at the top.
TEST(RankLayout, CountDoubleRoundsOnce) {
#ifdef __SIZEOF_INT128__
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t cases[][2] = {{0x7ff, 1},     {0x800, 1},   {0x801, 1},
                                    {0x1800, 1},    {0xfff, 1},   {1, top},
                                    {~0ull, ~0ull}, {0, 0x3ff},   {12345, 0},
                                    {~0ull, 0},     {0x400, top | 0x400}};
  for (const auto &c : cases) {
    std::vector<std::uint64_t> counts(CUMULON_RANK_COUNTS);
    counts[CUMULON_T5_Y_LO] = c[0];
    counts[CUMULON_T5_Y_HI] = c[1];
    const unsigned __int128 v = (static_cast<unsigned __int128>(c[1]) << 64) | c[0];
    EXPECT_EQ(cumulon_count_double(counts.data(), CUMULON_T5_Y_LO), static_cast<double>(v))
        << c[1] << ":" << c[0];
  }
#else
  GTEST_SKIP() << "no 128-bit integers to check against";
#endif
}

TEST(RankLayout, RejectsBadArgumentsWithoutWriting) {
  const double v[] = {1.0, 2.0};
  std::int32_t ranks[2] = {-5, -5};
  std::vector<std::uint64_t> counts(CUMULON_RANK_COUNTS, 9);
  const std::vector<std::uint64_t> zeros(CUMULON_RANK_COUNTS, 0);
  EXPECT_EQ(cumulon_rank_layout(v, v, -1, 1, ranks, nullptr, nullptr, nullptr, nullptr, nullptr,
                                counts.data()),
            CUMULON_LAYOUT_BAD_ARGUMENT);
  EXPECT_EQ(counts, zeros);
  EXPECT_EQ(cumulon_rank_layout(nullptr, v, 2, 1, ranks, nullptr, nullptr, nullptr, nullptr,
                                nullptr, counts.data()),
            CUMULON_LAYOUT_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_rank_layout(v, v, 2, 1, ranks, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
            CUMULON_LAYOUT_BAD_ARGUMENT);
  EXPECT_EQ(ranks[0], -5);
  counts.assign(CUMULON_RANK_COUNTS, 9);
  EXPECT_EQ(cumulon_rank_layout(nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, counts.data()),
            CUMULON_LAYOUT_OK);
  EXPECT_EQ(counts, zeros);
  EXPECT_EQ(cumulon_count_double(counts.data(), CUMULON_RANK_COUNTS - 1), 0.0);
  EXPECT_EQ(cumulon_count_double(counts.data(), std::numeric_limits<std::int32_t>::max()), 0.0);
  EXPECT_EQ(cumulon_count_double(nullptr, CUMULON_T5_X_LO), 0.0);
}

}  // namespace
