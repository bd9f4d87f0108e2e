// The BB families as distributions (hosts/native/bb_families.h): the family table against
// the host rules, the generator against plain transcriptions of its formula and against the
// library's Newton inversion of phi', the copula and its density against each other, and
// Kendall's tau and the tail coefficients against their closed forms and their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "bb_cases.h"
#include "bb_families.h"
#include "cumulon.h"

namespace {

using cumulon_host::bb::Check;
using cumulon_host::bb::checkParameters;
using cumulon_host::bb::Copula;
using cumulon_host::bb::findFamily;
using cumulon_host::bb::kFamilies;

Copula copulaOf(const bb_test::Case &c) {
  return Copula(*findFamily(c.family), c.delta, c.theta);
}

std::string label(const bb_test::Case &c) {
  return std::string(findFamily(c.family)->name) + " delta " + std::to_string(c.delta) + " theta " +
         std::to_string(c.theta);
}

// The generators and their inverses as written in the literature, in plain doubles: good
// wherever nothing overflows, which is where they are used here.
double plainPhi(const bb_test::Case &c, double t) {
  const double d = c.delta, th = c.theta;
  switch (c.family) {
    case 1:
      return std::pow(std::pow(t, -th) - 1.0, d);
    case 2:
      return std::exp(d * (std::pow(t, -th) - 1.0)) - 1.0;
    case 3:
      return std::exp(d * std::pow(-std::log(t), th)) - 1.0;
    case 6:
      return std::pow(-std::log(1.0 - std::pow(1.0 - t, th)), d);
    default:
      return std::pow(1.0 - std::pow(1.0 - t, th), -d) - 1.0;
  }
}

double plainPhiInverse(const bb_test::Case &c, double s) {
  const double d = c.delta, th = c.theta;
  switch (c.family) {
    case 1:
      return std::pow(1.0 + std::pow(s, 1.0 / d), -1.0 / th);
    case 2:
      return std::pow(1.0 + std::log1p(s) / d, -1.0 / th);
    case 3:
      return std::exp(-std::pow(std::log1p(s) / d, 1.0 / th));
    case 6:
      return 1.0 - std::pow(1.0 - std::exp(-std::pow(s, 1.0 / d)), 1.0 / th);
    default:
      return 1.0 - std::pow(1.0 - std::pow(1.0 + s, -1.0 / d), 1.0 / th);
  }
}

const std::vector<double> kGrid = {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98};

TEST(BbFamilyTable, MatchesTheHostRules) {
  std::ifstream in(HOST_RULES_JSON);
  ASSERT_TRUE(in) << HOST_RULES_JSON;
  const std::string rules((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bound = [](double min, bool strict) {
    const std::string value = min == 0.0 ? "0" : "1";
    return std::string("[\"") + (strict ? ">" : ">=") + "\", " + value + "]";
  };
  for (const auto &f : kFamilies) {
    const std::string row = std::string("{\"name\": \"") + f.name +
                            "\", \"code\": " + std::to_string(f.code) +
                            ", \"theta\": " + bound(f.thetaMin, f.thetaStrict) +
                            ", \"delta\": " + bound(f.deltaMin, f.deltaStrict) + "}";
    EXPECT_NE(rules.find(row), std::string::npos) << row;
  }
}

TEST(BbParameters, OutOfRangeNamesTheParameter) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Bad {
    std::int32_t family;
    double delta, theta;
    Check expected;
  };
  const Bad bad[] = {
      {0, 1, 1, Check::badFamily},    {4, 1, 1, Check::badFamily},
      {1, 0.99, 1, Check::badDelta},  {1, 1, 0, Check::badTheta},
      {2, 0, 1, Check::badDelta},     {2, 1, -1, Check::badTheta},
      {3, 1, 0.99, Check::badTheta},  {3, -0.0, 1, Check::badDelta},
      {6, 1, 0.5, Check::badTheta},   {6, 0.5, 2, Check::badDelta},
      {7, 1, 0.999, Check::badTheta}, {7, kNaN, 1, Check::badDelta},
      {1, 2, kNaN, Check::badTheta},  {2, kInf, 1, Check::badDelta},
      {7, 1, kInf, Check::badTheta},  {1, kNaN, kNaN, Check::badDelta},
  };
  for (const Bad &b : bad) {
    EXPECT_EQ(checkParameters(b.family, b.delta, b.theta), b.expected)
        << b.family << " " << b.delta << " " << b.theta;
  }
  for (const auto &f : kFamilies) {
    EXPECT_EQ(checkParameters(f.code, f.deltaStrict ? 0.01 : f.deltaMin,
                              f.thetaStrict ? 0.01 : f.thetaMin),
              Check::ok)
        << f.name;
  }
}

TEST(BbGenerator, AgreesWithTheFormulasAndItsInverse) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    for (double t : kGrid) {
      if (!std::isfinite(plainPhi(c, t))) continue;  // BB2 near 0; the corners' test has it
      const double phi = k.phi(t);
      EXPECT_NEAR(phi, plainPhi(c, t), 1e-12 * std::max(1.0, phi)) << label(c) << " t " << t;
      EXPECT_NEAR(k.phiInverse(phi), t, 1e-13) << label(c) << " t " << t;
      EXPECT_NEAR(plainPhiInverse(c, phi), t, 1e-12) << label(c) << " t " << t;
      // phi' against a central difference of the plain phi.
      const double h = 1e-5 * std::min(t, 1.0 - t);
      const double numeric = (plainPhi(c, t + h) - plainPhi(c, t - h)) / (2.0 * h);
      EXPECT_NEAR(k.phiDeriv(t), numeric, 1e-5 * std::fabs(numeric)) << label(c) << " t " << t;
    }
    EXPECT_EQ(k.phi(1.0), 0.0) << label(c);
    EXPECT_EQ(k.phi(0.0), std::numeric_limits<double>::infinity()) << label(c);
    EXPECT_EQ(k.phiInverse(0.0), 1.0) << label(c);
    EXPECT_EQ(k.phiInverse(std::numeric_limits<double>::infinity()), 0.0) << label(c);
    EXPECT_TRUE(std::isnan(k.phi(1.5)) && std::isnan(k.phiInverse(-1.0))) << label(c);
  }
}

// phi'(t) by the host core, inverted by the library from its own start (0.5, one target a
// call): where the library's Newton iteration settles (status 1) the two closed forms of phi'
// agree. It does not settle everywhere (BB2 with strong dependence sends it to 0, other
// points stop on one tolerance only): the simulation refines those.
TEST(BbGenerator, RoundTripsThroughTheLibrarysInversion) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    int settled = 0;
    for (int i = 1; i < 100; ++i) {
      const double t = i / 100.0;
      const double target = k.phiDeriv(t);
      const std::int32_t one = 1, maxIter = 100;
      const double tol = 1e-10;
      double solution = -1.0;
      std::int32_t status = -1;
      inverseDerivPhiBB(&target, &one, &c.delta, &c.theta, &solution, &c.family, &tol, &tol,
                        &maxIter, &status);
      if (status != 1) continue;
      ++settled;
      EXPECT_NEAR(solution, t, 1e-9) << label(c) << " t " << t;
    }
    EXPECT_GE(settled, 20) << label(c);
  }
}

TEST(BbCopula, AgreesWithTheFormulaAndHasUniformMargins) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    for (double u : kGrid) {
      for (double v : kGrid) {
        const double plain = plainPhiInverse(c, plainPhi(c, u) + plainPhi(c, v));
        if (std::isfinite(plainPhi(c, u)) && std::isfinite(plainPhi(c, v))) {
          EXPECT_NEAR(k.cdf(u, v), plain, 1e-12) << label(c) << " " << u << " " << v;
        }
        EXPECT_EQ(k.cdf(u, v), k.cdf(v, u));
        EXPECT_LE(k.cdf(u, v), std::min(u, v) + 1e-15);
        EXPECT_GE(k.cdf(u, v), std::max(u * v, u + v - 1.0) - 1e-15);  // positive dependence
      }
      EXPECT_EQ(k.cdf(u, 1.0), u);
      EXPECT_EQ(k.cdf(0.0, u), 0.0);
      // Uniform margins in the limit: C(u, 1 - e) -> u.
      EXPECT_NEAR(k.cdf(u, 1.0 - 1e-12), u, 1e-9) << label(c);
    }
    EXPECT_TRUE(std::isnan(k.cdf(-0.1, 0.5)) && std::isnan(k.cdf(0.5, std::nan(""))));
  }
}

TEST(BbDensity, MatchesTheMixedDerivativeOfTheCopula) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    auto mixed = [&k](double u, double v, double h) {
      return (k.cdf(u + h, v + h) - k.cdf(u + h, v - h) - k.cdf(u - h, v + h) +
              k.cdf(u - h, v - h)) /
             (4.0 * h * h);
    };
    for (double u : {0.05, 0.2, 0.5, 0.8, 0.95}) {
      for (double v : {0.05, 0.2, 0.5, 0.8, 0.95}) {
        // The step shrinks with the density: a strong tail makes a ridge along the diagonal
        // as narrow as 1 / c. Richardson's extrapolation removes the difference's h^2 term.
        const double guess = std::exp(k.logDensity(u, v));
        const double h = 1e-4 / std::max(1.0, guess / 10.0);
        const double numeric = (4.0 * mixed(u, v, h) - mixed(u, v, 2.0 * h)) / 3.0;
        const double density = std::exp(k.logDensity(u, v));
        EXPECT_NEAR(density, numeric, 1e-5 * std::max(1.0, numeric))
            << label(c) << " u " << u << " v " << v;
      }
    }
    EXPECT_EQ(k.logDensity(0.0, 0.5), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(k.logDensity(0.5, 1.5)));
  }
}

// tanh-sinh quadrature of f over [a, b], its nodes crowding towards both ends, so that a
// peak or an integrable singularity at an end is resolved.
template <typename F>
double integrate(F f, double a, double b) {
  const double step = 1.0 / 64.0, pi = 3.14159265358979323846;
  double sum = 0.0;
  for (int k = -256; k <= 256; ++k) {
    const double s = k * step;
    const double q = pi * std::sinh(s);
    const double fromA = (b - a) / (1.0 + std::exp(-q));  // t - a, exact near a
    const double fromB = (b - a) / (1.0 + std::exp(q));   // b - t, exact near b
    const double t = fromA < fromB ? a + fromA : b - fromB;
    if (!(t > a && t < b)) continue;
    const double value = f(t) * step * pi * std::cosh(s) * fromA * fromB / (b - a);
    if (std::isfinite(value)) sum += value;
  }
  return sum;
}

// Each row of the density integrates to 1 (C(u, 1) - C(u, 0) differentiated in u), so the
// whole does. The row is split at v = u, where the ridge of a strong tail sits.
TEST(BbDensity, IntegratesToOne) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    for (double u : {0.01, 0.2, 0.5, 0.8, 0.99}) {
      auto row = [&k, u](double v) { return std::exp(k.logDensity(u, v)); };
      const double total = integrate(row, 0.0, u) + integrate(row, u, 1.0);
      EXPECT_NEAR(total, 1.0, 1e-8) << label(c) << " u " << u;
    }
  }
}

TEST(BbDensity, StaysFiniteNearTheCorners) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    for (double u : {1e-300, 1e-12, 0.5, 1.0 - 1e-12, 1.0 - 0x1.0p-53}) {
      for (double v : {1e-300, 1e-12, 0.5, 1.0 - 1e-12, 1.0 - 0x1.0p-53}) {
        const double ld = k.logDensity(u, v);
        EXPECT_FALSE(std::isnan(ld) || ld == std::numeric_limits<double>::infinity())
            << label(c) << " u " << u << " v " << v << " " << ld;
        const double cdf = k.cdf(u, v);
        EXPECT_TRUE(cdf >= 0.0 && cdf <= std::min(u, v) * (1.0 + 1e-12))
            << label(c) << " " << u << " " << v;
      }
    }
  }
}

TEST(BbTau, QuadratureMatchesTheClosedForms) {
  // BB1 has one of its own; at theta = 1 BB3 and BB7 are Clayton's (tau = delta /
  // (delta + 2)) and BB6 Gumbel's (1 - 1 / delta); BB1 at delta = 1 is Clayton's too.
  for (double delta : {1.0, 1.3, 2.0, 5.0}) {
    for (double theta : {0.05, 0.5, 1.0, 3.0, 10.0}) {
      const Copula k(*findFamily(1), delta, theta);
      EXPECT_NEAR(k.tauQuadrature(), 1.0 - 2.0 / (delta * (theta + 2.0)), 1e-12)
          << delta << " " << theta;
    }
  }
  for (double delta : {0.2, 1.0, 4.0}) {
    EXPECT_NEAR(Copula(*findFamily(3), delta, 1.0).tau(), delta / (delta + 2.0), 1e-12);
    EXPECT_NEAR(Copula(*findFamily(7), delta, 1.0).tau(), delta / (delta + 2.0), 1e-12);
    EXPECT_NEAR(Copula(*findFamily(6), 1.0 + delta, 1.0).tau(), 1.0 - 1.0 / (1.0 + delta), 1e-12);
  }
  // Every family's tau lies in [0, 1): BB6 at delta = theta = 1 is the independence copula,
  // whose 0 the quadrature gives within its rounding, of either sign.
  for (const auto &c : bb_test::cases()) {
    const double tau = copulaOf(c).tau();
    EXPECT_TRUE(tau > -1e-13 && tau < 1.0) << label(c) << " " << tau;
  }
}

// The coefficients from their definitions: C(u, u) / u as u -> 0 and
// (1 - 2u + C(u, u)) / (1 - u) as u -> 1, taken far enough out for each to have settled.
TEST(BbTails, CoefficientsAreTheLimits) {
  for (const auto &c : bb_test::cases()) {
    const Copula k = copulaOf(c);
    const double u = 1e-250;
    // BB3's C(u, u) / u approaches 1 as exp(-ln 2 / (delta theta (-ln u)^(theta - 1))),
    // slowly for theta near 1: 0.98 at u = 1e-250 for theta = 1.5.
    const double slack = c.family == 3 && c.theta > 1.0 ? 0.03 : 5e-3;
    EXPECT_NEAR(k.cdf(u, u) / u, k.lowerTail(), slack) << label(c);
    const double high = 1.0 - 1e-9;
    const double w = 1.0 - high;  // exact
    const double upper = (k.cdf(high, high) - (1.0 - 2.0 * w)) / w;
    EXPECT_NEAR(upper, k.upperTail(), 5e-3) << label(c);
  }
}

}  // namespace
