// The Student t tail against R's pt(t, df, lower.tail = FALSE), far into the tail.
#include <gtest/gtest.h>

#include <cmath>

#include "student_t.h"

namespace {

struct Case {
  double t, df, upper;  // upper = pt(t, df, lower.tail = FALSE) in R 4.2
};

// Printed by R with %.17g; scipy's stats.t.sf agrees to 1e-13.
constexpr Case kCases[] = {
    {0, 5, 0.5},
    {0.5, 1, 0.35241638234956679},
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

TEST(StudentT, UpperTailMatchesRToNineDigitsEvenBelow1e200) {
  double worst = 0;
  for (const Case &c : kCases) {
    const double got = depreport::studentTUpper(c.t, c.df);
    const double rel = std::fabs(got - c.upper) / c.upper;
    worst = std::max(worst, rel);
    EXPECT_LE(rel, 1e-9) << "t " << c.t << " df " << c.df << ": " << got << " vs " << c.upper;
    // The lower tail is its complement.
    EXPECT_NEAR(depreport::studentTUpper(-c.t, c.df), 1 - c.upper, 1e-13);
  }
  std::printf("worst relative error %.3g\n", worst);
}

TEST(StudentT, EdgesOfTheArgument) {
  EXPECT_EQ(depreport::studentTUpper(INFINITY, 3), 0);
  EXPECT_EQ(depreport::studentTUpper(1e200, 3), 0);
  EXPECT_TRUE(std::isnan(depreport::studentTUpper(NAN, 3)));
}

TEST(StudentT, LogBetaKeepsItsDigitsForLargeArguments) {
  // log B(a, 1/2) for a = 5e5 by the Stirling route against lgamma's (good to about 1e-9
  // absolute there), and the symmetric and small-argument forms against lgamma.
  for (double a : {0.5, 3.0, 9.5, 10.0, 40.0, 5e5}) {
    for (double b : {0.5, 2.0, 12.0, 3e4}) {
      const double direct = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
      const double tol = 1e-12 * (std::fabs(std::lgamma(a)) + std::fabs(std::lgamma(a + b)) + 1);
      EXPECT_NEAR(depreport::logBeta(a, b), direct, tol) << a << " " << b;
      EXPECT_EQ(depreport::logBeta(a, b), depreport::logBeta(b, a));
    }
  }
}

}  // namespace
