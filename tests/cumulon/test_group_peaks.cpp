// get2peaks: the two largest values of each run of keys in one integer group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cumulon.h"
#include "group_peaks.h"
#include "host_vector.h"

namespace {

using testsupport::HostVector;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Outcome {
  std::vector<double> top1, top2;
  int32_t gapFlag;
};

// Every vector in its own exactly-sized block; top1/top2 hold max(ngroups, 0) slots.
Outcome runCore(const std::vector<double> &keys, const std::vector<double> &vals, int32_t ngroups,
                int32_t gapIn = 0) {
  HostVector<double> k(keys), v(vals);
  const std::size_t slots = ngroups > 0 ? static_cast<std::size_t>(ngroups) : 0;
  HostVector<double> t1(slots, 12345.0), t2(slots, 12345.0);
  int32_t gap = gapIn;
  cumulon_core::get2peaks({k.data(), k.size()}, {v.data(), v.size()}, {t1.data(), slots},
                          {t2.data(), slots}, ngroups, static_cast<int32_t>(keys.size()), gap);
  EXPECT_TRUE(k.intact() && v.intact() && t1.intact() && t2.intact());
  return {t1.values(), t2.values(), gap};
}

struct Case {
  const char *name;
  std::vector<double> keys, vals;
  int32_t ngroups;
  int32_t gapIn;
  std::vector<double> top1, top2;
  int32_t gapOut;
};

const double S0 = -9999.0;          // sentinel of slot 0
const double S = -999.0;            // sentinel of every later slot
const double kBig = 2147483647.25;  // floor is INT32_MAX: g + 1 must not overflow

// clang-format off
const std::vector<Case> kCases = {
    {"worked example: tie fills both, group 3 lands in slot 2",
     {0.1, 0.5, 0.9, 1.2, 1.7, 3.4}, {2, 5, 5, 1, 4, 7}, 4, 0,
     {5, 4, 7, S}, {5, 1, S, S}, 1},
    {"no data: keys never read, flag untouched", {}, {}, 3, 0, {S0, S, S}, {S0, S, S}, 0},
    {"one datum", {0.5}, {3.0}, 2, 0, {3.0, S}, {S0, S}, 0},
    {"groups numbered from 1", {1.2, 1.5, 2.5}, {1, 2, 3}, 3, 0, {2, 3, S}, {1, S, S}, 1},
    {"key falling back opens a new run", {0.2, 0.7, 1.3, 0.5}, {1, 2, 3, 4}, 4, 0,
     {2, 3, 4, S}, {1, S, S, S}, 1},
    {"more groups than slots: no flag", {0.2, 0.7, 1.3, 2.5}, {1, 2, 3, 4}, 2, 0, {2, 3},
     {1, S}, 0},
    {"keys go on past the last slot with a gap: no flag", {0.2, 1.3, 5.5, 9.5}, {1, 2, 3, 4}, 2,
     0, {1, 2}, {S0, S}, 0},
    {"values at or below a later sentinel are not recorded; in slot 0 they are",
     {0.1, 0.2, 1.1, 1.2}, {-5000, -6000, -999.0, -1500}, 2, 0, {-5000, S}, {-6000, S}, 0},
    {"NaN value never recorded", {0.1, 0.2, 0.3, 0.4},
     {3, 1, 1, kNaN}, 1, 0, {3}, {1}, 0},
    {"flag set on entry stays set", {0.5}, {1}, 2, 1, {1, S}, {S0, S}, 1},
    {"ngroups 0 writes nothing", {0.5}, {1}, 0, 0, {}, {}, 0},
    {"ngroups negative writes nothing", {0.5}, {1}, -4, 0, {}, {}, 0},
    {"negative group numbers", {-1.5, -1.2, -0.5}, {1, 2, 3}, 3, 0, {2, 3, S}, {1, S, S}, 1},
    // Contract breaches: keys without a 32-bit group number.
    {"NaN key is never consumed", {0.2, kNaN, 0.5}, {1, 2, 3}, 3, 0, {1, S, S},
     {S0, S, S}, 1},
    {"NaN first key: slot 0 closes empty", {kNaN, 0.5}, {1, 2}, 2, 0, {S0, S}, {S0, S}, 1},
    {"key above the int32 range is never consumed", {0.5, 3e9, 0.7}, {1, 2, 3}, 3, 0,
     {1, S, S}, {S0, S, S}, 1},
    {"huge and infinite keys", {1e300, kInf, -kInf}, {1, 2, 3}, 2, 0, {S0, S}, {S0, S}, 1},
    {"key just below 2^31 joins group INT32_MAX", {kBig, kBig + 0.5}, {1, 2}, 2, 0, {2, S},
     {1, S}, 0},
    {"key in group INT32_MIN joins it", {-2147483647.5, -2147483647.25}, {1, 2}, 1, 0, {2},
     {1}, 0},
    {"key below group INT32_MIN is never consumed", {-2147483648.5}, {1}, 2, 0, {S0, S},
     {S0, S}, 1},
};
// clang-format on

TEST(Get2peaks, CaseTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome o = runCore(c.keys, c.vals, c.ngroups, c.gapIn);
    EXPECT_EQ(o.top1, c.top1);
    EXPECT_EQ(o.top2, c.top2);
    EXPECT_EQ(o.gapFlag, c.gapOut);
  }
}

// A tie between +0.0 and -0.0 is no new maximum (both tests strict): the first of the two
// stays top1 and the second becomes top2, each with its own sign.
TEST(Get2peaks, TiedZerosKeepTheirOrderAndSign) {
  for (const double first : {0.0, -0.0}) {
    const double second = -first;
    const Outcome o = runCore({0.25, 0.5}, {first, second}, 1);
    ASSERT_EQ(o.top1.size(), 1u);
    EXPECT_EQ(std::signbit(o.top1[0]), std::signbit(first)) << "first " << first;
    EXPECT_EQ(std::signbit(o.top2[0]), std::signbit(second)) << "first " << first;
    EXPECT_EQ(o.top1[0], 0.0);
    EXPECT_EQ(o.top2[0], 0.0);
  }
}

// The export reads its sizes once and hands the same vectors to the walk; parameter 6 is
// never read (a null pointer here).
TEST(Get2peaks, ExportPassesItsArgumentsThrough) {
  HostVector<double> keys({0.1, 0.5, 0.9, 1.2, 1.7, 3.4}), vals({2, 5, 5, 1, 4, 7});
  HostVector<double> top1(4, 0.0), top2(4, 0.0);
  HostVector<int32_t> ngroups({4}), ndata({6}), gap({0});
  ::get2peaks(keys.data(), vals.data(), top1.data(), top2.data(), ngroups.data(), nullptr,
              ndata.data(), gap.data());
  EXPECT_EQ(top1.values(), std::vector<double>({5, 4, 7, S}));
  EXPECT_EQ(top2.values(), std::vector<double>({5, 1, S, S}));
  EXPECT_EQ(gap[0], 1);
  EXPECT_EQ(ngroups[0], 4);
  EXPECT_EQ(ndata[0], 6);
  EXPECT_TRUE(keys.intact() && vals.intact() && top1.intact() && top2.intact());
}

// Well-formed data (ascending keys, every group 0 .. G-1 present, values above the
// sentinels): each slot holds the two largest values of its group, found here by sorting;
// slots past the last group close empty; the flag stays down.
TEST(Get2peaks, SortedGroupsGiveTheTwoLargestValues) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 gen(seed);
  for (int round = 0; round < 200; ++round) {
    const int32_t groups = std::uniform_int_distribution<int32_t>(1, 12)(gen);
    const int32_t spare = std::uniform_int_distribution<int32_t>(0, 2)(gen);
    std::vector<double> keys, vals;
    std::vector<std::vector<double>> byGroup(groups);
    for (int32_t g = 0; g < groups; ++g) {
      std::vector<double> offs(std::uniform_int_distribution<std::size_t>(1, 6)(gen));
      for (double &o : offs) o = std::uniform_real_distribution<double>(0.0, 0.999)(gen);
      std::sort(offs.begin(), offs.end());
      for (double o : offs) {
        keys.push_back(g + o);
        const double x = std::uniform_int_distribution<int>(-50, 50)(gen);  // ties happen
        vals.push_back(x);
        byGroup[g].push_back(x);
      }
    }
    const Outcome o = runCore(keys, vals, groups + spare);
    for (int32_t g = 0; g < groups; ++g) {
      auto &xs = byGroup[g];
      std::sort(xs.rbegin(), xs.rend());
      EXPECT_EQ(o.top1[g], xs[0]) << "seed " << seed;
      EXPECT_EQ(o.top2[g], xs.size() > 1 ? xs[1] : (g == 0 ? S0 : S)) << "seed " << seed;
    }
    for (int32_t g = groups; g < groups + spare; ++g) {
      EXPECT_EQ(o.top1[g], S) << "seed " << seed;
      EXPECT_EQ(o.top2[g], S) << "seed " << seed;
    }
    EXPECT_EQ(o.gapFlag, 0) << "seed " << seed;
  }
}

}  // namespace
