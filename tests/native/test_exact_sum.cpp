// The exact sum behind Pearson's r (hosts/native/exact_sum.h) against sums whose value is
// known exactly: integers below 2^53 whose int64 sum the conversion to double rounds once,
// scaled by powers of two from the subnormals to near the top of the range (so every digit
// boundary of the accumulator is crossed); cancellations; the infinities and NaN. Seeded;
// the seed is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "exact_sum.h"

namespace {

using cumulon_host::ExactSum;

constexpr std::uint64_t kSeed = 20261229;

double sumOf(const std::vector<double> &v) {
  ExactSum s;
  for (double x : v) s.add(x);
  return s.value();
}

TEST(ExactSum, ScaledIntegersRoundOnce) {
  std::mt19937_64 rng(kSeed);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  for (int scale : {-1074, -1060, -1040, -1022, -600, -64, -33, -32, -31, -1, 0, 1, 31, 32, 33, 500,
                    900, 960}) {
    for (int trial = 0; trial < 20; trial++) {
      const std::size_t n = 1 + rng() % 300;
      std::vector<double> v;
      std::int64_t exact = 0;  // |sum| < 300 * 2^53 < 2^62
      for (std::size_t i = 0; i < n; i++) {
        const auto m = static_cast<std::int64_t>(rng() >> (11 + rng() % 40)) * (rng() % 2 ? 1 : -1);
        exact += m;
        v.push_back(std::ldexp(static_cast<double>(m), scale));  // exact: |m| < 2^53
      }
      const double want = std::ldexp(static_cast<double>(exact), scale);
      if (!std::isfinite(want) || (want != 0 && std::fabs(want) < 0x1p-1022)) continue;
      EXPECT_EQ(sumOf(v), want) << "scale " << scale << " trial " << trial;
      std::shuffle(v.begin(), v.end(), rng);
      EXPECT_EQ(sumOf(v), want) << "scale " << scale << " shuffled";
    }
  }
}

TEST(ExactSum, CancellationAndSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(sumOf({1e300, 1.0, -1e300}), 1.0);
  EXPECT_EQ(sumOf({big, big, -big}), big);  // past the doubles' range on the way
  EXPECT_EQ(sumOf({big, big}), inf);
  EXPECT_EQ(sumOf({1.0, 0x1p-1074, -1.0}), 0x1p-1074);
  EXPECT_EQ(sumOf({1.0, 0x1p-53}), 1.0);                     // a tie: to even
  EXPECT_EQ(sumOf({1.0, 0x1p-53, 0x1p-1074}), 1 + 0x1p-52);  // just above the tie
  EXPECT_EQ(sumOf({-1.0, -0x1p-53, -0x1p-1074}), -1 - 0x1p-52);
  EXPECT_EQ(sumOf({}), 0.0);
  EXPECT_EQ(sumOf({-0.0, 0.0}), 0.0);
  EXPECT_EQ(sumOf({inf, 1.0}), inf);
  EXPECT_EQ(sumOf({-inf, 1.0}), -inf);
  EXPECT_TRUE(std::isnan(sumOf({inf, -inf})));
  EXPECT_TRUE(std::isnan(sumOf({1.0, std::nan("")})));
}

}  // namespace
