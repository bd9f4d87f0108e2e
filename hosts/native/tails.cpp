#include "tails.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace cumulon_host {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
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
double betaContinuedFraction(double x, double oneMinusX, double a, double b) {
  constexpr double tiny = 1e-300;
  constexpr double eps = 1e-16;
  const auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
  // The first denominator, 1 - (a + b) x / (a + 1). With a large and x close to 1 (Student's
  // t with many degrees of freedom) the subtraction would cancel nearly every digit; written
  // as (1 - b + (a + b) (1 - x)) / (a + 1) it keeps them, as 1 - x is known to full
  // precision. Below x = 1/2 the plain form is the better one (for a large b the rewritten
  // one would cancel instead).
  const double first =
      x < 0.5 ? 1 - (a + b) * x / (a + 1) : (1 - b + (a + b) * oneMinusX) / (a + 1);
  double c = 1;
  double d = 1 / guard(first);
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

// c[0] + c[1] r + ... + c[7] r^7 by Horner's rule, from the highest coefficient down: the
// order AS 241 evaluates its polynomials in.
double horner(const std::array<double, 8> &c, double r) {
  double v = c[7];
  for (int i = 6; i >= 0; --i) v = v * r + c[static_cast<std::size_t>(i)];
  return v;
}

// Algorithm AS 241 (Wichura, Applied Statistics 37 (1988) 477-484), PPND16: rational
// approximations of the normal quantile with relative error about 1e-16, in three regions.
double ppnd16(double p) {
  constexpr std::array<double, 8> a = {3.3871328727963666080e+0, 1.3314166789178437745e+2,
                                       1.9715909503065514427e+3, 1.3731693765509461125e+4,
                                       4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                       3.3430575583588128105e+4, 2.5090809287301226727e+3};
  constexpr std::array<double, 8> b = {1.0,
                                       4.2313330701600911252e+1,
                                       6.8718700749205790830e+2,
                                       5.3941960214247511077e+3,
                                       2.1213794301586595867e+4,
                                       3.9307895800092710610e+4,
                                       2.8729085735721942674e+4,
                                       5.2264952788528545610e+3};
  constexpr std::array<double, 8> c = {1.42343711074968357734e+0, 4.63033784615654529590e+0,
                                       5.76949722146069140550e+0, 3.64784832476320460504e+0,
                                       1.27045825245236838258e+0, 2.41780725177450611770e-1,
                                       2.27238449892691845833e-2, 7.74545014278341407640e-4};
  constexpr std::array<double, 8> d = {1.0,
                                       2.05319162663775882187e+0,
                                       1.67638483018380384940e+0,
                                       6.89767334985100004550e-1,
                                       1.48103976427480074590e-1,
                                       1.51986665636164571966e-2,
                                       5.47593808499534494600e-4,
                                       1.05075007164441684324e-9};
  constexpr std::array<double, 8> e = {6.65790464350110377720e+0, 5.46378491116411436990e+0,
                                       1.78482653991729133580e+0, 2.96560571828504891230e-1,
                                       2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                       2.71155556874348757815e-5, 2.01033439929228813265e-7};
  constexpr std::array<double, 8> f = {1.0,
                                       5.99832206555887937690e-1,
                                       1.36929880922735805310e-1,
                                       1.48753612908506148525e-2,
                                       7.86869131145613259100e-4,
                                       1.84631831751005468180e-5,
                                       1.42151175831644588870e-7,
                                       2.04426310338993978564e-15};
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * horner(a, r) / horner(b, r);
  }
  // The smaller of p and 1 - p: the tail the rational functions in sqrt(-log r) describe.
  double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = horner(c, r) / horner(d, r);
  } else {
    r -= 5;
    value = horner(e, r) / horner(f, r);
  }
  return q < 0 ? -value : value;
}

// P(T > t) = I_x(a, 1/2) / 2 for a = df / 2 >= 5000 and x = df / (df + t^2) close to 1,
// where the continued fraction would need thousands of steps, each of which cancels and
// rounds (its error grows with df). With x = e^(-s0):
//   I_x(a, 1/2) = (1 / B(a, 1/2)) int_{s0}^inf e^(-a s) s^(-1/2) g(s) ds,
// g(s) = ((1 - e^(-s)) / s)^(-1/2) = sum_k g_k s^k, so that
//   I_x(a, 1/2) = (1 / (B(a, 1/2) sqrt a)) sum_k g_k Gamma(k + 1/2, z) / a^k,  z = a s0,
// an expansion in (z + k) / (2 pi a) (Temme's for a large, b small). Gamma(1/2, z) =
// sqrt(pi) erfc(sqrt z) keeps the tail's relative precision; the higher orders follow upward
// (Gamma(k + 3/2, z) = (k + 1/2) Gamma(k + 1/2, z) + z^(k + 1/2) e^(-z)), every term
// positive. NaN when z is too large for erfc (z >= 700): the caller takes the fraction then.
double studentTUpperLargeDf(double a, double y) {
  const double s0 = -std::log1p(-y);
  const double z = a * s0;
  if (!(z < 700) || !(s0 < 0.2)) return kNaN;
  constexpr int kTerms = 40;
  // The coefficients of f(s) = (1 - e^(-s)) / s = sum_j (-s)^j / (j + 1)!, and g = f^(-1/2)
  // by J. C. P. Miller's recurrence for a power of a series with f_0 = 1.
  std::array<double, kTerms> f{}, g{};
  double factorial = 1;
  for (int j = 0; j < kTerms; ++j) {
    factorial *= j + 1;
    f[static_cast<std::size_t>(j)] = (j % 2 == 0 ? 1 : -1) / factorial;
  }
  constexpr double alpha = -0.5;
  g[0] = 1;
  for (int k = 1; k < kTerms; ++k) {
    double acc = 0;
    for (int j = 1; j <= k; ++j)
      acc += ((alpha + 1) * j - k) * f[static_cast<std::size_t>(j)] *
             g[static_cast<std::size_t>(k - j)];
    g[static_cast<std::size_t>(k)] = acc / k;
  }
  // r_k = Gamma(k + 1/2, z) / Gamma(1/2, z), with w = z^(1/2) e^(-z) / Gamma(1/2, z).
  const double g0 = std::erfc(std::sqrt(z));
  const double w = std::sqrt(z) * std::exp(-z) / (std::sqrt(std::acos(-1.0)) * g0);
  double r = 1, zPower = 1, aPower = 1;
  double sum = 0;
  for (int k = 0; k < kTerms; ++k) {
    const double term = g[static_cast<std::size_t>(k)] * r / aPower;
    sum += term;
    if (k > 2 && std::fabs(term) < 1e-17 * std::fabs(sum)) break;
    r = (k + 0.5) * r + w * zPower;
    zPower *= z;
    aPower *= a;
  }
  // 1 / (B(a, 1/2) sqrt a) / sqrt(pi), from the Stirling series of log B(a, 1/2): a sum of
  // small terms, so the factor keeps its relative precision.
  const double logFactor = -(stirlingRemainder(a) - stirlingRemainder(a + 0.5)) - 0.5 +
                           0.5 * std::log1p(0.5 / a) - (a - 0.5) * std::log1p(-0.5 / (a + 0.5));
  return 0.5 * std::exp(logFactor) * g0 * sum;
}

}  // namespace

double normalUpper(double z) {
  if (std::isnan(z)) return kNaN;
  // P(Z > z) = erfc(z / sqrt 2) / 2. Far in the upper tail the rounding of z / sqrt 2 alone
  // would cost z^2 / 2 ulps (erfc falls by a factor e^(-2 x dx)); the rounding error lo of
  // x = z / sqrt 2 is recovered exactly (fma) and put back as that factor, 1 - 2 x lo.
  constexpr double kInvSqrt2 = 0.70710678118654752440;
  constexpr double kInvSqrt2Lo = -4.8336466567264567e-17;  // 1 / sqrt 2 - kInvSqrt2
  const double x = z * kInvSqrt2;
  if (!(x > 1) || std::isinf(x)) return 0.5 * std::erfc(x);
  const double lo = std::fma(z, kInvSqrt2, -x) + z * kInvSqrt2Lo;
  return 0.5 * std::erfc(x) * (1 - 2 * x * lo);
}

double normalLower(double z) {
  return normalUpper(-z);
}

double normalQuantile(double p) {
  if (std::isnan(p) || p < 0 || p > 1) return kNaN;
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  return ppnd16(p);
}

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
  if (std::isnan(x) || std::isnan(oneMinusX) || std::isnan(a) || std::isnan(b)) return kNaN;
  if (x <= 0) return 0;
  if (oneMinusX <= 0) return 1;
  // The symmetry I_x(a, b) = 1 - I_(1-x)(b, a) keeps the fraction where it converges; the
  // small side is then the one computed directly, so a tiny result keeps its digits.
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(oneMinusX, x, b, a);
  // Near 1, log(x) is taken as log1p(-(1 - x)): a large a multiplies its error.
  const double logX = x < 0.5 ? std::log(x) : std::log1p(-oneMinusX);
  const double logOneMinusX = oneMinusX < 0.5 ? std::log(oneMinusX) : std::log1p(-x);
  const double logPrefactor = a * logX + b * logOneMinusX - logBeta(a, b);
  return std::exp(logPrefactor) * betaContinuedFraction(x, oneMinusX, a, b) / a;
}

double studentTUpper(double t, double df) {
  if (std::isnan(t) || std::isnan(df) || !(df > 0)) return kNaN;
  if (t < 0) return 1 - studentTUpper(-t, df);
  if (std::isinf(t)) return 0;
  // P(T > t) = I_x(df / 2, 1 / 2) / 2 with x = df / (df + t^2); 1 - x = t^2 / (df + t^2) is
  // formed on its own, not by subtraction.
  if (std::isinf(df)) return normalUpper(t);
  // Far out (x = df / (df + t^2) below 1e-20, which would reach the subnormals or overflow
  // t^2), I_x(a, 1/2) = x^a / (a B(a, 1/2)) (1 + O(x)), taken in logs from log t.
  if (t > 1e10 && df / t / t < 1e-20) {
    const double a = df / 2;
    const double logX = std::log(df) - 2 * std::log(t) - std::log1p(df / t / t);
    return 0.5 * std::exp(a * logX - logBeta(a, 0.5)) / a;
  }
  const double t2 = t * t;
  const double sum = df + t2;
  if (df >= 1e4) {
    const double tail = studentTUpperLargeDf(df / 2, t2 / sum);
    if (!std::isnan(tail)) return tail;
  }
  return 0.5 * incompleteBeta(df / sum, t2 / sum, df / 2, 0.5);
}

double studentTLower(double t, double df) {
  return studentTUpper(-t, df);
}

}  // namespace cumulon_host
