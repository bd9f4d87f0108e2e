// More points of the host core's Student t tail against R: the ones depreport's own tail was
// checked on before the hosts shared one (moderate df far into the tail, df of two million,
// fractional df), which test_tails.cpp does not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tails.h"

namespace {

struct Case {
  double t, df, upper;  // upper = pt(t, df, lower.tail = FALSE) in R 4.2, printed with %.17g
};

constexpr Case kCases[] = {
    {0, 5, 0.5},
    {1, 1, 0.24999999999999978},
    {2.5, 10, 0.015723422118304388},
    {10, 30, 2.2876257041148048e-11},
    {40, 998, 7.369380750554771e-210},
    {1, 2000000, 0.15865531442413075},
    {3, 2000000, 0.0013499146511160675},
    {30, 2000000, 5.4305961558869303e-198},
    {12, 200000, 1.8237618503778938e-33},
    {5, 3, 0.0076962190366511481},
    {30, 100, 4.190166279344168e-52},
    {1000, 4, 2.9999800001050074e-12},
    {0.001, 50, 0.49960304738775085},
    {7, 0.5, 0.12102895855990502},
};

TEST(StudentTCases, UpperTailMatchesRToNineDigitsEvenBelow1e200) {
  double worst = 0;
  for (const Case &c : kCases) {
    const double got = cumulon_host::studentTUpper(c.t, c.df);
    const double rel = std::fabs(got - c.upper) / c.upper;
    worst = std::max(worst, rel);
    EXPECT_LE(rel, 1e-9) << "t " << c.t << " df " << c.df << ": " << got << " vs " << c.upper;
    EXPECT_NEAR(cumulon_host::studentTUpper(-c.t, c.df), 1 - c.upper, 1e-13);
  }
  std::printf("worst relative error %.3g\n", worst);
}

}  // namespace
