#include "bb_families.h"

#include <cmath>
#include <limits>

namespace cumulon_host::bb {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// c * v with 0 * (+-infinity) taken as 0: a power with exponent 0 is 1 even at 0 and at
// infinity (x^0 at t = 1, where ln x = -infinity, for delta = 1 or theta = 1).
double scaled(double c, double v) {
  return c == 0.0 ? 0.0 : c * v;
}

// ln(exp(z) - 1) for z >= 0: ln(expm1(z)) loses nothing for small z, and for larger z the
// form z + ln(1 - exp(-z)) keeps going where expm1 overflows.
double logExpm1(double z) {
  return z > 0.5 ? z + std::log1p(-std::exp(-z)) : std::log(std::expm1(z));
}

// ln(1 + exp(l)).
double softplus(double l) {
  return l > 0.0 ? l + std::log1p(std::exp(-l)) : std::log1p(std::exp(l));
}

// ln(ln(1 + exp(l))): below -37, ln(1 + e^l) is e^l to the last bit and ln of it is l,
// which stays exact where e^l underflows.
double logSoftplus(double l) {
  return l < -37.0 ? l : std::log(softplus(l));
}

}  // namespace

double logAddExp(double a, double b) {
  const double hi = a > b ? a : b;
  const double lo = a > b ? b : a;
  if (hi == -kInf || lo == kInf) return hi;  // both -inf, or both +inf
  return hi + std::log1p(std::exp(lo - hi));
}

const FamilyInfo *findFamily(std::int32_t code) {
  for (const FamilyInfo &f : kFamilies) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

namespace {

bool inRange(double value, double min, bool strict) {
  return std::isfinite(value) && (strict ? value > min : value >= min);
}

}  // namespace

Check checkParameters(std::int32_t code, double delta, double theta) {
  const FamilyInfo *f = findFamily(code);
  if (f == nullptr) return Check::badFamily;
  if (!inRange(delta, f->deltaMin, f->deltaStrict)) return Check::badDelta;
  if (!inRange(theta, f->thetaMin, f->thetaStrict)) return Check::badTheta;
  return Check::ok;
}

Copula::Copula(const FamilyInfo &family, double delta, double theta)
    : family_(&family),
      delta_(delta),
      theta_(theta),
      logDelta_(std::log(delta)),
      logTheta_(std::log(theta)) {}

Copula::Point Copula::fromT(double t, double tc) const {
  // ln t and ln(1 - t), each from whichever of t and 1 - t is held exactly.
  const double lt = t < 0.5 ? std::log(t) : std::log1p(-tc);
  switch (family_->inner) {
    case Inner::clayton: {
      const double z = -theta_ * lt;
      return {std::expm1(z), logExpm1(z), z};
    }
    case Inner::gumbel: {
      const double y = -lt;
      const double lx = theta_ * std::log(y);
      return {std::exp(lx), lx, y};
    }
    case Inner::joe: {
      const double l1mt = t < 0.5 ? std::log1p(-t) : std::log(tc);
      const double lw = theta_ * l1mt;
      const double w = std::exp(lw);
      // x = -ln(1 - w): from w where w is small, from ln w where 1 - w is. For a tiny w,
      // ln x = ln w + w / 2 to the last bit, and stays right where w underflows.
      const double x = w < 0.5 ? -std::log1p(-w) : -std::log(-std::expm1(lw));
      const double lx = w < 1e-8 ? lw + 0.5 * w : std::log(x);
      return {x, lx, lw};
    }
  }
  return {kNaN, kNaN, kNaN};
}

Copula::Point Copula::fromLogX(double lx) const {
  const double x = std::exp(lx);
  switch (family_->inner) {
    case Inner::clayton:
      return {x, lx, softplus(lx)};
    case Inner::gumbel:
      return {x, lx, std::exp(lx / theta_)};
    case Inner::joe: {
      // ln(1 - exp(-x)): ln x - x / 2 + ... where x is tiny (or has underflowed), ln1p of
      // -exp(-x) where 1 - exp(-x) is near 1 (t near 0), whose logarithm would cancel.
      const double lw = lx < -20.0  ? lx - 0.5 * x
                        : x > 0.693 ? std::log1p(-std::exp(-x))
                                    : std::log(-std::expm1(-x));
      return {x, lx, lw};
    }
  }
  return {kNaN, kNaN, kNaN};
}

Copula::Point Copula::fromLogPhi(double logPhi) const {
  if (family_->outer == Outer::power) return fromLogX(logPhi / delta_);
  // delta x = ln(1 + phi)
  return fromLogX(logSoftplus(logPhi) - logDelta_);
}

double Copula::tOf(const Point &p) const {
  switch (family_->inner) {
    case Inner::clayton:
      return std::exp(-p.aux / theta_);
    case Inner::gumbel:
      return std::exp(-p.aux);
    case Inner::joe:
      return -std::expm1(p.aux / theta_);
  }
  return kNaN;
}

double Copula::logPhiOf(const Point &p) const {
  if (family_->outer == Outer::power) return delta_ * p.lx;
  return logExpm1(delta_ * p.x);
}

double Copula::logGPrime(const Point &p) const {
  if (family_->outer == Outer::power) return logDelta_ + scaled(delta_ - 1.0, p.lx);
  return logDelta_ + delta_ * p.x;
}

// ln(-h'(t)) in terms of the point:
//   Clayton  -h' = theta t^(-theta-1)             = theta (1 + x)^(1 + 1/theta)
//   Gumbel   -h' = theta (-ln t)^(theta-1) / t    = theta x^(1 - 1/theta) e^y
//   Joe      -h' = theta (1-t)^(theta-1) / (1-w)  = theta w^(1 - 1/theta) e^x
double Copula::logMinusHPrime(const Point &p) const {
  switch (family_->inner) {
    case Inner::clayton:
      return logTheta_ + (1.0 + 1.0 / theta_) * p.aux;
    case Inner::gumbel:
      return logTheta_ + scaled(1.0 - 1.0 / theta_, p.lx) + p.aux;
    case Inner::joe:
      return logTheta_ + scaled(1.0 - 1.0 / theta_, p.aux) + p.x;
  }
  return kNaN;
}

// ln h''(t), every h'' being positive:
//   Clayton  theta (theta + 1) (1 + x)^(1 + 2/theta)
//   Gumbel   theta x^(1 - 2/theta) (theta - 1 + y) e^(2y)
//   Joe      theta w^(1 - 2/theta) e^x (theta - 1 + theta (e^x - 1))
double Copula::logHSecond(const Point &p) const {
  switch (family_->inner) {
    case Inner::clayton:
      return logTheta_ + std::log1p(theta_) + (1.0 + 2.0 / theta_) * p.aux;
    case Inner::gumbel:
      return logTheta_ + scaled(1.0 - 2.0 / theta_, p.lx) + std::log(theta_ - 1.0 + p.aux) +
             2.0 * p.aux;
    case Inner::joe: {
      const double last =
          p.x > 700.0 ? logTheta_ + p.x : std::log(theta_ - 1.0 + theta_ * std::expm1(p.x));
      return logTheta_ + scaled(1.0 - 2.0 / theta_, p.aux) + p.x + last;
    }
  }
  return kNaN;
}

double Copula::logMinusHPrimeRise(const Point &pu, double dx) const {
  switch (family_->inner) {
    case Inner::clayton:  // z rises by ln(1 + dx / (1 + x_u)), 1 + x_u = e^z
      return (1.0 + 1.0 / theta_) * std::log1p(dx * std::exp(-pu.aux));
    case Inner::gumbel: {  // ln x rises by ln(1 + r), y = x^(1/theta) by y ((1 + r)^(1/theta) - 1)
      const double lr = std::log1p(dx * std::exp(-pu.lx));
      return scaled(1.0 - 1.0 / theta_, lr) + pu.aux * std::expm1(lr / theta_);
    }
    case Inner::joe:  // w = 1 - e^-x rises by the factor 1 + (1 - e^-dx) / (e^x_u - 1)
      return scaled(1.0 - 1.0 / theta_, std::log1p(-std::expm1(-dx) / std::expm1(pu.x))) + dx;
  }
  return kNaN;
}

double Copula::logMinusDerivOf(const Point &p) const {
  return logGPrime(p) + logMinusHPrime(p);
}

double Copula::logRatioOf(const Point &p) const {
  // phi / -phi' = g(x) / (g'(x) (-h')): x / delta for the power, (1 - e^(-delta x)) / delta
  // for the exp outer, each divided by -h'.
  const double lg = family_->outer == Outer::power
                        ? p.lx - logDelta_
                        : std::log(-std::expm1(-delta_ * p.x)) - logDelta_;
  return lg - logMinusHPrime(p);
}

Copula::Point Copula::combine(const Point &pu, const Point &pv, ExpParts *outer) const {
  if (family_->outer == Outer::power) {
    return fromLogX(logAddExp(delta_ * pu.lx, delta_ * pv.lx) / delta_);
  }
  // delta x_C = ln(1 + phi(u) + phi(v)) = ln(e^a + e^b - 1), a = delta x_u, b = delta x_v.
  // Written as m + ln(1 + e^-m (e^mn - 1)) with m the larger and mn the smaller, it neither
  // overflows (e^a alone would from a = 710) nor cancels (e^a + e^b - 1 for small a and b).
  // a and b are taken from ln x, and the gap m - mn is formed in logs too: x itself
  // overflows for BB2 below t = 1e-154 / theta, where the copula is still well defined.
  const double la = logDelta_ + pu.lx;
  const double lb = logDelta_ + pv.lx;
  const double lm = la > lb ? la : lb;
  const double lmn = la > lb ? lb : la;
  const double m = std::exp(lm);
  const double mn = std::exp(lmn);
  const double gap = lmn == lm ? 0.0 : lmn == -kInf ? m : m * -std::expm1(lmn - lm);
  // e^-m (e^mn - 1) is e^-gap - e^-m once e^mn may overflow; the two terms then differ by
  // a factor above e and do not cancel.
  const double rest = mn > 1.0 ? std::log1p(std::exp(-gap) - std::exp(-m))
                               : std::log1p(std::exp(-m) * std::expm1(mn));
  if (outer != nullptr) *outer = {gap, rest};
  double lc;  // ln(delta x_C) = ln(m + rest)
  if (lm > 700.0) {
    lc = lm + std::log1p(rest * std::exp(-lm));  // m itself may be infinite
  } else if (lm < -20.0) {
    // m and mn tiny (t near 1, or a huge theta): m + rest = m + mn - m mn / (m + mn)
    // + O(m^2), formed in logs where m + mn underflows.
    const double ls = logAddExp(la, lb);
    lc = ls + std::log1p(-std::exp(la + lb - ls));
  } else {
    lc = std::log(m + rest);
  }
  return fromLogX(lc - logDelta_);
}

double Copula::phi(double t) const {
  if (!(t >= 0.0 && t <= 1.0)) return kNaN;
  return std::exp(logPhiOf(fromT(t)));
}

double Copula::phiInverse(double s) const {
  if (!(s >= 0.0)) return kNaN;
  return tOf(fromLogPhi(std::log(s)));
}

double Copula::phiDeriv(double t) const {
  if (!(t >= 0.0 && t <= 1.0)) return kNaN;
  return -std::exp(logMinusDerivOf(fromT(t)));
}

double Copula::cdf(double u, double v) const {
  if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) return kNaN;
  if (u == 0.0 || v == 0.0) return 0.0;
  if (u == 1.0) return v;
  if (v == 1.0) return u;
  return tOf(combine(fromT(u), fromT(v)));
}

double Copula::logDensity(double u, double v) const {
  if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) return kNaN;
  if (u == 0.0 || v == 0.0 || u == 1.0 || v == 1.0) return -kInf;
  return logDensityInside(fromT(u), fromT(v));
}

// c = phi''(C) phi'(u) phi'(v) / (-phi'(C))^3 with phi' = g'(x) h' and
// phi'' = g''(x) h'^2 + g'(x) h'', so
//   ln c = ln(-h'_u) + ln(-h'_v) - 3 ln(-h'_C)
//          + [ln g'(x_u) + ln g'(x_v) - 2 ln g'(x_C)]
//          + ln((g''/g')(x_C) h'_C^2 + h''_C).
// The bracket is (delta - 1)(ln x_u + ln x_v - 2 ln x_C) for the power outer and
// delta (x_u + x_v - 2 x_C) for the exp outer, the latter formed from combine()'s rest so
// that huge x (BB2 near 0) neither cancel nor overflow.
double Copula::logDensityInside(const Point &pu, const Point &pv) const {
  ExpParts parts{0.0, 0.0};
  const Point pc = combine(pu, pv, &parts);
  const double lhc = logMinusHPrime(pc);
  double bracket;
  double logRatio;  // ln((g''/g')(x_C))
  if (family_->outer == Outer::power) {
    bracket = scaled(delta_ - 1.0, pu.lx + pv.lx - 2.0 * pc.lx);
    logRatio = delta_ == 1.0 ? -kInf : std::log(delta_ - 1.0) - pc.lx;
  } else {
    bracket = -parts.gap - 2.0 * parts.rest;
    logRatio = logDelta_;
  }
  const double second = logAddExp(logRatio + 2.0 * lhc, logHSecond(pc));
  return logMinusHPrime(pu) + logMinusHPrime(pv) - 3.0 * lhc + bracket + second;
}

double Copula::tauQuadrature(double tolerance) const {
  // tanh-sinh on [0, 1]: t = 1 / (1 + e^-q), q = pi sinh(s), dt/ds = pi cosh(s) t (1 - t),
  // with 1 - t = 1 / (1 + e^q) formed directly so that the points near 1 keep their
  // distance from it. The integrand phi / phi' vanishes at both ends for every family;
  // |s| <= 4 reaches t = 1e-37 from either end, beyond which the weights are below 1e-30.
  auto term = [this](double s) {
    const double q = kPi * std::sinh(s);
    const double t = 1.0 / (1.0 + std::exp(-q));
    const double tc = 1.0 / (1.0 + std::exp(q));
    if (!(t > 0.0 && tc > 0.0)) return 0.0;
    const double f = -std::exp(logRatioOf(fromT(t, tc)));
    const double value = f * (kPi * std::cosh(s) * t * tc);
    return std::isfinite(value) ? value : 0.0;
  };
  constexpr double kSMax = 4.0;
  double h = 0.5;
  double sum = term(0.0);
  for (int k = 1; k * h <= kSMax; ++k) sum += term(k * h) + term(-k * h);
  double integral = h * sum;
  for (int level = 1; level <= 12; ++level) {
    h *= 0.5;
    for (int k = 1; k * h <= kSMax; k += 2) sum += term(k * h) + term(-k * h);
    const double next = h * sum;
    const bool settled = level >= 3 && std::fabs(next - integral) <= tolerance;
    integral = next;
    if (settled) break;
  }
  return 1.0 + 4.0 * integral;
}

double Copula::tau() const {
  if (family_->code == 1) return 1.0 - 2.0 / (delta_ * (theta_ + 2.0));
  return tauQuadrature();
}

// Joe (1997), 5.2, and Joe (2014), 4.17.
double Copula::lowerTail() const {
  switch (family_->code) {
    case 1:
      return std::exp2(-1.0 / (delta_ * theta_));
    case 2:
      return 1.0;
    case 3:
      return theta_ > 1.0 ? 1.0 : std::exp2(-1.0 / delta_);
    case 6:
      return 0.0;
    case 7:
      return std::exp2(-1.0 / delta_);
  }
  return kNaN;
}

double Copula::upperTail() const {
  switch (family_->code) {
    case 1:
      return 2.0 - std::exp2(1.0 / delta_);
    case 2:
      return 0.0;
    case 3:
    case 7:
      return 2.0 - std::exp2(1.0 / theta_);
    case 6:
      return 2.0 - std::exp2(1.0 / (delta_ * theta_));
  }
  return kNaN;
}

}  // namespace cumulon_host::bb
