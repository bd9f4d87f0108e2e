// The host core's normal and Student's t tails (hosts/native/tails.h) against R, far into the
// tails, and the normal quantile against the normal tail it inverts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tails.h"

namespace {

using namespace cumulon_host;

double relativeError(double got, double want) {
  return got == want ? 0 : std::fabs(got - want) / std::fabs(want);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// R 4.x: sprintf("{%s, %.17g},", z, pnorm(z, lower.tail = FALSE)).
struct NormalCase {
  double z, upper;
};
constexpr NormalCase kNormal[] = {
    {-8, 0.99999999999999933},
    {-1.5, 0.93319279873114191},
    {0, 0.5},
    {0.29999999999999999, 0.38208857781104733},
    {1.959963984540054, 0.025000000000000012},
    {5, 2.8665157187919391e-07},
    {8.5, 9.4795348222033192e-18},
    {12, 1.776482112077679e-33},
    {20, 2.7536241186062337e-89},
    {26, 2.4760633155033892e-149},
    {30, 4.9067139271481872e-198},
    {35, 1.1249107064724062e-268},
    {37.5, 4.6053530095819552e-308},
};

TEST(NormalTails, MatchRFarIntoBothTails) {
  double worst = 0;
  for (const auto &c : kNormal) {
    const double upper = normalUpper(c.z);
    EXPECT_LE(relativeError(upper, c.upper), 2e-15) << "z = " << c.z;
    // The lower tail is the mirror image, evaluated the same way.
    EXPECT_EQ(normalLower(-c.z), upper) << "z = " << c.z;
    worst = std::fmax(worst, relativeError(upper, c.upper));
  }
  std::printf("normal tail: worst relative error against R %.3g\n", worst);
  EXPECT_TRUE(std::isnan(normalUpper(kNaN)));
  EXPECT_EQ(normalUpper(kInf), 0);
  EXPECT_EQ(normalUpper(-kInf), 1);
  EXPECT_EQ(normalLower(kInf), 1);
}

// R 4.x: sprintf("{%s, %.17g},", p, qnorm(p)).
struct QuantileCase {
  double p, z;
};
constexpr QuantileCase kQuantiles[] = {
    {1e-300, -37.047096299361201},
    {1e-100, -21.273453560965319},
    {9.9999999999999995e-21, -9.2623400897984052},
    {1e-10, -6.3613409024040557},
    {0.001, -3.0902323061678132},
    {0.025000000000000001, -1.9599639845400538},
    {0.29999999999999999, -0.52440051270804067},
    {0.5, 0},
    {0.59999999999999998, 0.25334710313579978},
    {0.97499999999999998, 1.9599639845400536},
    {0.99999899999999997, 4.7534243088170891},
};

TEST(NormalQuantile, KnownValuesAndEdges) {
  for (const auto &c : kQuantiles) EXPECT_LE(relativeError(normalQuantile(c.p), c.z), 4e-16) << c.p;
  EXPECT_EQ(normalQuantile(0), -kInf);
  EXPECT_EQ(normalQuantile(1), kInf);
  for (double bad : {kNaN, -0.1, 1.5, -kInf, kInf}) EXPECT_TRUE(std::isnan(normalQuantile(bad)));
}

// Each of AS 241's three regions (|p - 1/2| <= 0.425, the tail up to r = 5, beyond), on
// both sides: the quantile's tail gives p back to within a few ulps of the slope's rounding.
TEST(NormalQuantile, RoundTripsThroughTheTail) {
  double worst = 0;
  for (double e = -307; e < -0.31; e += 0.0731) {
    const double p = std::pow(10.0, e);
    const double z = normalQuantile(p);
    // The relative error of Phi(z) is |z| phi(z) / Phi(z) ~ z^2 times that of z.
    const double allowed = 1e-15 * (1 + z * z);
    const double lower = normalLower(z);
    EXPECT_LE(relativeError(lower, p), allowed) << "p = " << p;
    EXPECT_LE(relativeError(normalUpper(normalQuantile(1 - p)), 1 - (1 - p)), allowed + 1e-15)
        << "1 - p, p = " << p;
    worst = std::fmax(worst, relativeError(lower, p) / (1 + z * z));
  }
  std::printf("normal quantile round trip: worst relative error / (1 + z^2) %.3g\n", worst);
}

// R 4.x: sprintf("{%s, %s, %.17g},", t, df, pt(t, df, lower.tail = FALSE)): the middle, the
// far tails (below 1e-200, and t beyond 1e154, where t^2 overflows), and the large degrees of
// freedom where the continued fraction would lose digits.
struct TCase {
  double t, df, upper;
};
constexpr TCase kStudent[] = {
    {0.5, 1, 0.35241638234956679},
    {2, 5, 0.05096973941492914},
    {-1, 3, 0.80449889052211476},
    {1.5, 0.5, 0.25395089532405424},
    {4, 7.5, 0.0022530551750925892},
    {3, 30, 0.0026949820328259705},
    {10, 100, 4.9508444922970468e-17},
    {1000, 1, 0.00031830978008055887},
    {50, 10, 1.2371551646513438e-13},
    {200, 100, 2.774196781274738e-132},
    {1e+05, 30, 1.0364534200732955e-129},
    {1e+100, 2, 4.9999999999998897e-201},
    {1e+160, 1, 3.1830988618378451e-161},
    {9.9999999999999997e+199, 1, 3.183098861837795e-201},
    {9.9999999999999997e+199, 0.5, 3.2070097541422692e-101},
    {30, 10000, 1.0221635237128654e-189},
    {3, 1e+05, 0.0013502304420323602},
    {1.75, 3e+05, 0.040059668012033547},
    {2, 1e+06, 0.022750266925659592},
    {5, 1e+06, 2.8669989354453676e-07},
    {-2, 1e+06, 0.97724973307434038},
    {30, 1e+07, 5.0073068454095124e-198},
    {3, 1e+09, 0.0013498980648689594},
    {10, 1e+12, 7.6198530435894326e-24},
};

TEST(StudentT, MatchesRFarIntoTheTailsAndForLargeDf) {
  double worst = 0;
  for (const auto &c : kStudent) {
    const double upper = studentTUpper(c.t, c.df);
    const double error = relativeError(upper, c.upper);
    EXPECT_LE(error, 2e-13) << "t = " << c.t << ", df = " << c.df;
    EXPECT_EQ(studentTLower(-c.t, c.df), upper) << "t = " << c.t << ", df = " << c.df;
    worst = std::fmax(worst, error);
  }
  std::printf("t tail: worst relative error against R %.3g\n", worst);
}

TEST(StudentT, Edges) {
  EXPECT_EQ(studentTUpper(0, 7), 0.5);
  EXPECT_EQ(studentTUpper(kInf, 3), 0);
  EXPECT_EQ(studentTUpper(-kInf, 3), 1);
  EXPECT_EQ(studentTLower(kInf, 3), 1);
  EXPECT_EQ(studentTUpper(2.5, kInf), normalUpper(2.5));
  for (double df : {kNaN, 0.0, -1.0}) EXPECT_TRUE(std::isnan(studentTUpper(1, df))) << df;
  EXPECT_TRUE(std::isnan(studentTUpper(kNaN, 3)));
  EXPECT_TRUE(std::isnan(studentTLower(kNaN, 3)));
}

// Just past the point where I_x(a, b) switches to the continued fraction at x close to 1:
// the fraction's first denominator, 1 - (a + b) x / (a + 1), cancels there unless it is
// formed from 1 - x (the plain form is off by 2e-13 and 9e-13 on these two).
// R 4.x: pbeta(y, b, a, lower.tail = FALSE), y = f (b + 1) / (a + b + 2), f = 1.02 and 3.
TEST(IncompleteBeta, KeepsDigitsNearOneWithALargeA) {
  struct Case {
    double a, b, oneMinusX, value;
  };
  constexpr Case kCases[] = {
      {5000, 2, 0.00061151079136690647, 0.19053699888946812},
      {50000, 0.5, 8.9995500224988745e-05, 0.0026999290117321125},
  };
  for (const auto &c : kCases) {
    EXPECT_LE(relativeError(incompleteBeta(1 - c.oneMinusX, c.oneMinusX, c.a, c.b), c.value), 6e-14)
        << "a = " << c.a;
  }
  EXPECT_EQ(incompleteBeta(0, 1, 2, 3), 0);
  EXPECT_EQ(incompleteBeta(1, 0, 2, 3), 1);
  EXPECT_TRUE(std::isnan(incompleteBeta(kNaN, 0.5, 2, 3)));
  // I_x(1, 1) = x; I_x(a, 1) = x^a.
  EXPECT_LE(relativeError(incompleteBeta(0.3, 0.7, 1, 1), 0.3), 4e-16);
  EXPECT_LE(relativeError(incompleteBeta(0.5, 0.5, 3, 1), 0.125), 4e-16);
}

TEST(LogBeta, AgreesWithLgammaWhereThatIsExactEnoughAndStaysAccurateForLargeArguments) {
  // B(1, b) = 1 / b; B(1/2, 1/2) = pi.
  EXPECT_LE(relativeError(logBeta(1, 1e6), -std::log(1e6)), 1e-15);
  EXPECT_LE(relativeError(logBeta(1e6, 1), -std::log(1e6)), 1e-15);
  EXPECT_LE(relativeError(logBeta(0.5, 0.5), std::log(std::acos(-1.0))), 1e-15);
  // R: sprintf("%.17g", lbeta(12.5, 40)), lbeta(1e7, 3e7).
  EXPECT_LE(relativeError(logBeta(12.5, 40), -29.01670286209173), 1e-14);
  EXPECT_LE(relativeError(logBeta(1e7, 3e7), -22493412.781020582), 1e-14);
}

}  // namespace
