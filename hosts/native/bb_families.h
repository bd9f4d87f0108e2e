// The two-parameter Archimedean families BB1, BB2, BB3, BB6 and BB7 (Joe 1997, 5.2; Joe
// 2014, 4.17) as distributions: the generator phi, its inverse and derivative, the copula
// C(u, v) = phi^-1(phi(u) + phi(v)), its density, Kendall's tau and the tail dependence
// coefficients. Internal to the host core; the C interface is bb_copulas.h.
//
// Each generator is an outer function g of an inner generator h, phi = g(h(t)):
//   inner  Clayton  h(t) = t^-theta - 1            (BB1, BB2)
//          Gumbel   h(t) = (-ln t)^theta           (BB3)
//          Joe      h(t) = -ln(1 - (1 - t)^theta)  (BB6, BB7)
//   outer  power    g(x) = x^delta                 (BB1, BB6)
//          exp      g(x) = exp(delta x) - 1        (BB2, BB3, BB7)
// so BB1 is (t^-theta - 1)^delta, BB2 exp(delta (t^-theta - 1)) - 1, BB3
// exp(delta (-ln t)^theta) - 1, BB6 (-ln(1 - (1 - t)^theta))^delta and BB7
// (1 - (1 - t)^theta)^-delta - 1, as the library's derivPhiBBn have them.
//
// Everything is computed from a point's inner value x = h(t) held as x, ln x and one
// inner-specific coordinate (see Point), never from phi itself: phi overflows a double long
// before the copula stops being well defined (BB2 at theta = 5 overflows at t = 0.23), while
// ln phi and ln x stay moderate down to the smallest doubles. The copula is formed from the
// inner values of u and v directly, so C near 0 or near 1 keeps its relative accuracy and the
// density is a sum of moderate logarithms.
#pragma once

#include <cstdint>

namespace cumulon_host::bb {

enum class Inner { clayton, gumbel, joe };
enum class Outer { power, exp };

// One row per family; host_rules.json's bb_families table holds the same names, codes and
// ranges (tests/native/test_bb_families.cpp compares them).
struct FamilyInfo {
  std::int32_t code;
  const char *name;
  double thetaMin;
  bool thetaStrict;  // theta > thetaMin (otherwise >=)
  double deltaMin;
  bool deltaStrict;
  Inner inner;
  Outer outer;
};

inline constexpr FamilyInfo kFamilies[] = {
    {1, "BB1", 0.0, true, 1.0, false, Inner::clayton, Outer::power},
    {2, "BB2", 0.0, true, 0.0, true, Inner::clayton, Outer::exp},
    {3, "BB3", 1.0, false, 0.0, true, Inner::gumbel, Outer::exp},
    {6, "BB6", 1.0, false, 1.0, false, Inner::joe, Outer::power},
    {7, "BB7", 1.0, false, 0.0, true, Inner::joe, Outer::exp},
};

// The row of a family code; nullptr for any other code.
const FamilyInfo *findFamily(std::int32_t code);

enum class Check { ok, badFamily, badDelta, badTheta };

// Both parameters finite and inside the family's range; delta is checked first.
Check checkParameters(std::int32_t code, double delta, double theta);

class Copula {
 public:
  // A point t of [0, 1] by its inner value x = h(t): x, ln x and
  //   Clayton: z = ln(1 + x) = -theta ln t,
  //   Gumbel:  y = x^(1/theta) = -ln t,
  //   Joe:     lw = ln(1 - exp(-x)) = theta ln(1 - t).
  struct Point {
    double x;
    double lx;
    double aux;
  };

  // The parameters must have passed checkParameters.
  Copula(const FamilyInfo &family, double delta, double theta);

  const FamilyInfo &family() const { return *family_; }
  double delta() const { return delta_; }
  double theta() const { return theta_; }

  // t in [0, 1]; tc = 1 - t when the caller knows it better than 1 - t rounds.
  Point fromT(double t) const { return fromT(t, 1.0 - t); }
  Point fromT(double t, double tc) const;
  // The point whose ln phi is logPhi.
  Point fromLogPhi(double logPhi) const;
  Point fromLogX(double lx) const;
  double tOf(const Point &p) const;
  double logPhiOf(const Point &p) const;
  // ln(-phi'(t)): phi is decreasing, so this is ln |phi'|.
  double logMinusDerivOf(const Point &p) const;
  // ln(-h'(t)) - ln(-h'(u)) for the t whose inner value is x_u + dx (dx >= 0), formed
  // without the cancellation of taking the two apart: the simulation needs it where x_u
  // is too large for t to be held as a double with the precision the difference needs.
  double logMinusHPrimeRise(const Point &pu, double dx) const;
  // ln(phi(t) / -phi'(t)), Kendall's tau's integrand in logs.
  double logRatioOf(const Point &p) const;

  // For the exp outer, with a = delta x_u and b = delta x_v: gap = |a - b| and
  // rest = delta x_C - max(a, b), which the density needs without the cancellation of
  // forming them from x_C.
  struct ExpParts {
    double gap;
    double rest;
  };
  // The point of C(u, v) from those of u and v; *outer (exp outer only) when not null.
  Point combine(const Point &pu, const Point &pv, ExpParts *outer = nullptr) const;

  double phi(double t) const;
  double phiInverse(double s) const;
  double phiDeriv(double t) const;

  // u and v in [0, 1]; NaN outside it or for a NaN.
  double cdf(double u, double v) const;
  // ln c(u, v) for u, v in (0, 1); -infinity on the edges of the square (a set of measure
  // zero, where the density's limit may be 0 or infinite); NaN outside [0, 1] or for a NaN.
  double logDensity(double u, double v) const;
  // The same for points already known to lie inside (0, 1)^2, with their points at hand.
  double logDensityInside(const Point &pu, const Point &pv) const;

  // Kendall's tau: BB1's closed form, 1 - 2 / (delta (theta + 2)); the quadrature otherwise.
  double tau() const;
  // tau = 1 + 4 int_0^1 phi(t) / phi'(t) dt by tanh-sinh quadrature, to about 1e-13
  // (absolute); for every family, so BB1's closed form can check it.
  double tauQuadrature(double tolerance = 1e-13) const;
  double lowerTail() const;
  double upperTail() const;

 private:
  double logGPrime(const Point &p) const;
  double logMinusHPrime(const Point &p) const;
  double logHSecond(const Point &p) const;

  const FamilyInfo *family_;
  double delta_;
  double theta_;
  double logDelta_;
  double logTheta_;
};

// ln(exp(a) + exp(b)) without overflow; -infinity when both are.
double logAddExp(double a, double b);

}  // namespace cumulon_host::bb
