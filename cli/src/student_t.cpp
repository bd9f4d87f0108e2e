#include "student_t.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace depreport {

namespace {

constexpr double kLogSqrtTwoPi = 0.918938533204672741780329736406;

// lgamma(x) - ((x - 1/2) log x - x + log sqrt(2 pi)) for x >= 10: the Stirling series, its
// terms B_2k / (2k (2k - 1) x^(2k - 1)) up to k = 7 (the next is below 3e-17 at x = 10).
double stirlingRemainder(double x) {
  const double r = 1 / (x * x);
  const double series =
      1.0 / 12 +
      r * (-1.0 / 360 +
           r * (1.0 / 1260 +
                r * (-1.0 / 1680 + r * (1.0 / 1188 + r * (-691.0 / 360360 + r * (1.0 / 156))))));
  return series / x;
}

// The continued fraction of I_x(a, b) (after its prefactor), evaluated by the modified Lentz
// method; it converges quickly for x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double x, double a, double b) {
  constexpr double tiny = 1e-300;
  constexpr double eps = 1e-16;
  const auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
  double c = 1;
  double d = 1 / guard(1 - (a + b) * x / (a + 1));
  double f = d;
  for (int m = 1; m <= 1000000; ++m) {
    const double dm = m;
    const double even = dm * (b - dm) * x / ((a + 2 * dm - 1) * (a + 2 * dm));
    d = 1 / guard(1 + even * d);
    c = guard(1 + even / c);
    f *= d * c;
    const double odd = -(a + dm) * (a + b + dm) * x / ((a + 2 * dm) * (a + 2 * dm + 1));
    d = 1 / guard(1 + odd * d);
    c = guard(1 + odd / c);
    const double step = d * c;
    f *= step;
    if (std::fabs(step - 1) < eps) break;
  }
  return f;
}

}  // namespace

double logBeta(double a, double b) {
  const double p = std::min(a, b);
  const double q = std::max(a, b);
  if (p >= 10) {
    const double corr = stirlingRemainder(p) + stirlingRemainder(q) - stirlingRemainder(p + q);
    return -0.5 * std::log(q) + kLogSqrtTwoPi + corr + (p - 0.5) * std::log(p / (p + q)) +
           q * std::log1p(-p / (p + q));
  }
  if (q >= 10) {
    const double corr = stirlingRemainder(q) - stirlingRemainder(p + q);
    return std::lgamma(p) + corr + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-p / (p + q));
  }
  return std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q);
}

double incompleteBeta(double x, double oneMinusX, double a, double b) {
  if (std::isnan(x) || std::isnan(oneMinusX)) return std::numeric_limits<double>::quiet_NaN();
  if (x <= 0) return 0;
  if (oneMinusX <= 0) return 1;
  // The symmetry I_x(a, b) = 1 - I_(1-x)(b, a) keeps the fraction where it converges; the
  // small side is then the one computed directly, so a tiny result keeps its digits.
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(oneMinusX, x, b, a);
  // Near 1, log(x) is taken as log1p(-(1 - x)): a large a multiplies its error.
  const double logX = x < 0.5 ? std::log(x) : std::log1p(-oneMinusX);
  const double logOneMinusX = oneMinusX < 0.5 ? std::log(oneMinusX) : std::log1p(-x);
  const double logPrefactor = a * logX + b * logOneMinusX - logBeta(a, b);
  return std::exp(logPrefactor) * betaContinuedFraction(x, a, b) / a;
}

double studentTUpper(double t, double df) {
  if (std::isnan(t) || std::isnan(df)) return std::numeric_limits<double>::quiet_NaN();
  if (t < 0) return 1 - studentTUpper(-t, df);
  if (std::isinf(t)) return 0;
  // P(T > t) = I_x(df / 2, 1 / 2) / 2 with x = df / (df + t^2); 1 - x = t^2 / (df + t^2) is
  // formed on its own, not by subtraction.
  const double t2 = t * t;
  if (std::isinf(t2)) return 0;
  const double sum = df + t2;
  return 0.5 * incompleteBeta(df / sum, t2 / sum, df / 2, 0.5);
}

}  // namespace depreport
