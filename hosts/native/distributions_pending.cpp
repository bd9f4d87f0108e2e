// Temporary stand-ins for tails.cpp and null_distributions.cpp, written on another branch:
// removed when that branch is merged. Plain, slow and only roughly accurate in far tails.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "null_distributions.h"
#include "tails.h"

namespace cumulon_host {

double normalUpper(double z) {
  return 0.5 * std::erfc(z / std::sqrt(2.0));
}
double normalLower(double z) {
  return 0.5 * std::erfc(-z / std::sqrt(2.0));
}
double normalQuantile(double p) {
  if (!(p >= 0 && p <= 1)) return NAN;
  if (p == 0) return -INFINITY;
  if (p == 1) return INFINITY;
  double lo = -40, hi = 40;
  for (int i = 0; i < 200; i++) {
    const double mid = (lo + hi) / 2;
    (normalLower(mid) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

double logBeta(double a, double b) {
  return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

static double betaFraction(double x, double a, double b) {
  const double tiny = 1e-300;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m < 10000; m++) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-16) break;
  }
  return h;
}

double incompleteBeta(double x, double oneMinusX, double a, double b) {
  if (x <= 0) return 0;
  if (oneMinusX <= 0) return 1;
  const double front = std::exp(a * std::log(x) + b * std::log(oneMinusX) - logBeta(a, b));
  if (x < (a + 1) / (a + b + 2)) return front * betaFraction(x, a, b) / a;
  return 1 - front * betaFraction(oneMinusX, b, a) / b;
}

double studentTUpper(double t, double df) {
  if (std::isnan(t)) return NAN;
  if (std::isinf(t)) return t > 0 ? 0 : 1;
  const double x = df / (df + t * t), omx = t * t / (df + t * t);
  const double half = 0.5 * incompleteBeta(x, omx, df / 2, 0.5);
  return t > 0 ? half : 1 - half;
}
double studentTLower(double t, double df) {
  return studentTUpper(-t, df);
}

static std::vector<double> kendallMass(std::int32_t n) {
  std::vector<double> p{1.0};
  for (std::int32_t k = 2; k <= n; k++) {
    std::vector<double> q(p.size() + k - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); i++)
      for (std::int32_t j = 0; j < k; j++) q[i + j] += p[i] / k;
    p.swap(q);
  }
  return p;
}
double kendallExactLower(std::int64_t q, std::int32_t n) {
  const auto p = kendallMass(n);
  double s = 0;
  for (std::int64_t i = 0; i <= q && i < static_cast<std::int64_t>(p.size()); i++) s += p[i];
  return q < 0 ? 0 : s;
}
double kendallExactUpper(std::int64_t q, std::int32_t n) {
  const auto p = kendallMass(n);
  double s = 0;
  for (std::int64_t i = static_cast<std::int64_t>(p.size()) - 1; i >= q && i >= 0; i--) s += p[i];
  return s;
}
std::int32_t kendallExactMaxN() {
  return 200;
}

static double spearmanEnumerate(double s, std::int32_t n, bool upper) {
  if (n >= 10) return NAN;
  std::vector<int> perm(n);
  for (int i = 0; i < n; i++) perm[i] = i;
  double count = 0, total = 0;
  do {
    double d2 = 0;
    for (int i = 0; i < n; i++) d2 += (perm[i] - i) * (perm[i] - i);
    total += 1;
    if (upper ? d2 >= s : d2 <= s) count += 1;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return count / total;
}
double spearmanExactLower(double s, std::int32_t n) {
  return spearmanEnumerate(s, n, false);
}
double spearmanExactUpper(double s, std::int32_t n) {
  return spearmanEnumerate(s, n, true);
}
std::int32_t spearmanExactMaxN() {
  return 1290;
}

}  // namespace cumulon_host
