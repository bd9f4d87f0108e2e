#include "test_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "exact_sum.h"
#include "null_distributions.h"
#include "tails.h"

namespace cumulon_host {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double clampUnit(double v) {
  return std::isnan(v) ? v : std::clamp(v, -1.0, 1.0);
}

double twoSided(double lower, double upper) {
  return 2 * std::min(lower, upper);
}

std::uint64_t pairsOf(std::size_t n) {
  return static_cast<std::uint64_t>(n) * (n - 1) / 2;
}

// n^2 (m - 1) / m rounded once, as scipy's tau-c denominator (Python's integer true division):
// the long division of n^2 (m - 1) 2^64 by m in 32-bit digits, the remainder a sticky bit.
double tauCDenominator(std::uint64_t n, std::uint64_t m) {
  const std::uint64_t a = n * n, b = m - 1;  // a < 2^62, b < 2^31
  const std::uint64_t p0 = (a & 0xffffffffu) * b, p1 = (a >> 32) * b;
  std::uint32_t d[6] = {0, 0, 0, 0, 0, 0};  // n^2 (m - 1) 2^64, low digit first
  const std::uint64_t mid = (p0 >> 32) + (p1 & 0xffffffffu);
  d[2] = static_cast<std::uint32_t>(p0);
  d[3] = static_cast<std::uint32_t>(mid);
  const std::uint64_t high = (p1 >> 32) + (mid >> 32);
  d[4] = static_cast<std::uint32_t>(high);
  d[5] = static_cast<std::uint32_t>(high >> 32);
  std::uint64_t rem = 0;
  for (int k = 5; k >= 0; k--) {
    const std::uint64_t cur = (rem << 32) | d[k];  // rem < m < 2^31
    d[k] = static_cast<std::uint32_t>(cur / m);
    rem = cur % m;
  }
  return nearestDouble(d, 6, rem != 0, -64);
}

// P(T <= q) (upper: P(T >= q)) for Kendall's T on n untied pairs; false where it is not
// computed (n beyond kendallExactMaxN, q away from the extremes, where scipy's automatic
// choice can still ask for it).
bool kendallExactTail(std::int64_t q, std::size_t n, bool upper, double &p) {
  if (n <= static_cast<std::size_t>(kendallExactMaxN())) {
    const auto n32 = static_cast<std::int32_t>(n);
    p = upper ? kendallExactUpper(q, n32) : kendallExactLower(q, n32);
    // NaN within its range: the distribution's memory could not be had.
    if (std::isnan(p)) throw std::bad_alloc();
    return true;
  }
  const auto pairs = static_cast<std::int64_t>(pairsOf(n));
  const std::int64_t near = upper ? pairs - q : q;  // distance from the tail's extreme
  if (near < 0) {
    p = 1;
    return true;
  }
  if (near > pairs) {
    p = 0;
    return true;
  }
  // P(T = 0) = 1 / n! and P(T <= 1) = n / n!; their complements round to 1 here.
  if (near <= 1) {
    p = std::exp(-std::lgamma(static_cast<double>(n) + 1 - static_cast<double>(near)));
    return true;
  }
  if (near >= pairs - 1) {
    p = 1;
    return true;
  }
  return false;
}

}  // namespace

RankTies RankTies::fromCounts(const std::uint64_t *c) {
  RankTies t;
  t.tiedX = c[CUMULON_TIED_X];
  t.tiedY = c[CUMULON_TIED_Y];
  t.tiedBoth = c[CUMULON_TIED_BOTH];
  t.distinctX = c[CUMULON_DISTINCT_X];
  t.distinctY = c[CUMULON_DISTINCT_Y];
  t.t1x = static_cast<double>(c[CUMULON_T1_X]);
  t.t1y = static_cast<double>(c[CUMULON_T1_Y]);
  t.t2x = cumulon_count_double(c, CUMULON_T2_X_LO);
  t.t2y = cumulon_count_double(c, CUMULON_T2_Y_LO);
  t.t5x = cumulon_count_double(c, CUMULON_T5_X_LO);
  t.t5y = cumulon_count_double(c, CUMULON_T5_Y_LO);
  return t;
}

void clearResult(cumulon_test_result &r) {
  r.estimate = r.statistic = r.df = r.p_value = r.conf_low = r.conf_high = kNaN;
  r.n = 0;
  r.score = 0;
  r.tied_pairs = 0;
  r.statistic_kind = CUMULON_STATISTIC_NONE;
  r.flags = 0;
}

void kendallResult(std::size_t n, std::int64_t s, const RankTies &ties,
                   const cumulon_test_options &o, cumulon_test_result &r) {
  r.n = static_cast<std::int64_t>(n);
  r.tied_pairs = ties.tiedPairs();
  if (n < 2) {
    r.flags |= CUMULON_FLAG_TOO_FEW;
    return;
  }
  r.score = s;
  const std::uint64_t pairs = pairsOf(n);
  const bool untied = !ties.any();
  const std::int64_t discordant = untied ? static_cast<std::int64_t>((pairs - s) / 2) : 0;
  bool exact = false;
  switch (o.exact) {
    case CUMULON_EXACT_YES:
      exact = true;
      break;
    case CUMULON_EXACT_AUTO_R:
      exact = n < 50;
      break;
    case CUMULON_EXACT_AUTO_SCIPY:
      exact = untied && (n <= 33 || std::min<std::uint64_t>(discordant, pairs - discordant) <= 1);
      break;
    default:
      break;
  }
  // A constant column ends the test before any choice of p-value (R warns of the zero
  // standard deviation only).
  if (ties.tiedX == pairs || ties.tiedY == pairs) {
    r.flags |= CUMULON_FLAG_CONSTANT;
    r.statistic_kind = CUMULON_STATISTIC_T_KENDALL;  // R's NA statistic is named T
    return;
  }
  if (exact && !untied) {
    r.flags |= CUMULON_FLAG_TIES_NOT_EXACT;
    exact = false;
  }
  r.statistic_kind = exact ? CUMULON_STATISTIC_T_KENDALL : CUMULON_STATISTIC_Z;
  const double sd = static_cast<double>(s);
  if (o.variant == CUMULON_TAU_C) {
    const std::uint64_t m = std::min(ties.distinctX, ties.distinctY);
    r.estimate = clampUnit(static_cast<double>(2 * s) / tauCDenominator(n, m));
  } else {
    r.estimate = clampUnit(sd / std::sqrt(static_cast<double>(pairs - ties.tiedX) *
                                          static_cast<double>(pairs - ties.tiedY)));
  }
  if (exact) {
    // T, the concordant pairs; the two-sided p-value doubles the tail on S's side (R's rule).
    const std::int64_t t = static_cast<std::int64_t>((pairs + s) / 2);
    r.statistic = static_cast<double>(t);
    double lower = kNaN, upper = kNaN;
    const bool wantLower =
        o.alternative == CUMULON_LESS || (o.alternative == CUMULON_TWO_SIDED && s <= 0);
    const bool known =
        wantLower ? kendallExactTail(t, n, false, lower) : kendallExactTail(t, n, true, upper);
    if (known) {
      r.flags |= CUMULON_FLAG_EXACT;
      const double p = wantLower ? lower : upper;
      // Defined from n = 2 on (p = 1 there, as R's and scipy's), where the asymptotic
      // variance is 0 / 0.
      r.p_value = o.alternative == CUMULON_TWO_SIDED ? std::min(2 * p, 1.0) : p;
      return;
    }
    r.flags |= CUMULON_FLAG_EXACT_TOO_LARGE;
    r.statistic_kind = CUMULON_STATISTIC_Z;
  }
  // The variance of S under independence with R's tie corrections. The two columns' cubic
  // sums are taken off the larger first, so that the test of y against x has the same bits.
  const auto nd = static_cast<double>(n);
  const double v0 = nd * (nd - 1) * (2 * nd + 5);
  const double v1 = ties.t1x * ties.t1y;
  const double v2 = ties.t2x * ties.t2y;
  const double big = std::max(ties.t5x, ties.t5y), small = std::min(ties.t5x, ties.t5y);
  const double var =
      (v0 - big - small) / 18 + v1 / (2 * nd * (nd - 1)) + v2 / (9 * nd * (nd - 1) * (nd - 2));
  double sc = sd;
  if (o.continuity != 0 && s != 0) sc = s > 0 ? sd - 1 : sd + 1;
  const double z = sc / std::sqrt(var);
  r.statistic = z;
  if (n < 3) {
    r.flags |= CUMULON_FLAG_TOO_FEW;
    return;
  }
  switch (o.alternative) {
    case CUMULON_LESS:
      r.p_value = normalLower(z);
      break;
    case CUMULON_GREATER:
      r.p_value = normalUpper(z);
      break;
    default:
      r.p_value = twoSided(normalLower(z), normalUpper(z));
      break;
  }
}

void spearmanResult(std::size_t n, const WideSum &sxx, const WideSum &syy, const WideSum &sxy,
                    const RankTies &ties, const cumulon_test_options &o, cumulon_test_result &r) {
  r.n = static_cast<std::int64_t>(n);
  r.tied_pairs = ties.tiedPairs();
  if (n < 2) {
    r.flags |= CUMULON_FLAG_TOO_FEW;
    return;
  }
  r.statistic_kind = CUMULON_STATISTIC_S;
  if (sxx.isZero() || syy.isZero()) {
    r.flags |= CUMULON_FLAG_CONSTANT;
    return;
  }
  const bool untied = !ties.any();
  bool exact = false;
  switch (o.exact) {
    case CUMULON_EXACT_YES:
    case CUMULON_EXACT_AUTO_R:
      exact = true;
      break;  // R's exact = NULL means TRUE
    default:
      break;
  }
  if (exact && !untied) {
    r.flags |= CUMULON_FLAG_TIES_NOT_EXACT;
    exact = false;
  }
  if (exact && n > static_cast<std::size_t>(spearmanExactMaxN())) {
    if (o.exact == CUMULON_EXACT_YES) r.flags |= CUMULON_FLAG_EXACT_TOO_LARGE;
    exact = false;
  }
  // sqrt(a a) is a exactly, so a perfectly monotone sample gives exactly +-1.
  const double rho = clampUnit(sxy.value() / std::sqrt(sxx.value() * syy.value()));
  r.estimate = rho;
  const auto nd = static_cast<double>(n);
  const double cubic = std::pow(nd, 3.0) - nd;  // as R forms n^3 - n
  const double q = cubic * (1 - rho) / 6;
  r.statistic = q;
  const bool negativeSide = q > cubic / 6;  // R's choice of tail for the two-sided p-value
  if (exact) {                              // from n = 2 on (p = 1 there, as R's)
    // The sum of the squared rank differences, exactly: sum (a - b)^2 = 4 sum d^2.
    WideSum d2 = sxx;
    d2.add(syy);
    d2.add(sxy.negated());
    d2.add(sxy.negated());
    // n <= 1290: far inside 64 bits, and a multiple of 4.
    const std::int64_t squares = d2.low() / 4;
    const auto s = static_cast<double>(squares);
    const auto n32 = static_cast<std::int32_t>(n);
    r.flags |= CUMULON_FLAG_EXACT;
    switch (o.alternative) {
      case CUMULON_LESS:
        r.p_value = spearmanExactUpper(s, n32);
        break;
      case CUMULON_GREATER:
        r.p_value = spearmanExactLower(s, n32);
        break;
      default: {
        const double p = negativeSide ? spearmanExactUpper(s, n32) : spearmanExactLower(s, n32);
        r.p_value = std::min(2 * p, 1.0);
      }
    }
    return;
  }
  if (n < 3) {
    r.flags |= CUMULON_FLAG_TOO_FEW;
    return;
  }
  // Student's t with n - 2 degrees of freedom, 1 - rho^2 formed as (1 - rho)(1 + rho). With
  // the continuity correction, R's rho is 1 - q / (n (n^2 - 1) / 6 + 1).
  double rc = rho, oneMinus = 1 - rho;
  if (o.continuity != 0) {
    const double den = nd * (nd * nd - 1) / 6 + 1;
    oneMinus = q / den;
    rc = 1 - oneMinus;
  }
  const double df = nd - 2;
  const double t = rc * std::sqrt(df / (oneMinus * (1 + rc)));
  const double upper = studentTUpper(t, df), lower = studentTLower(t, df);
  switch (o.alternative) {
    case CUMULON_LESS:
      r.p_value = lower;
      break;
    case CUMULON_GREATER:
      r.p_value = upper;
      break;
    default:
      r.p_value = std::min(2 * (negativeSide ? lower : upper), 1.0);
  }
}

void pearsonResult(std::size_t n, double rValue, bool constant, const cumulon_test_options &o,
                   cumulon_test_result &r) {
  r.n = static_cast<std::int64_t>(n);
  if (n < 2) {
    r.flags |= CUMULON_FLAG_TOO_FEW;
    return;
  }
  r.statistic_kind = CUMULON_STATISTIC_T;
  const double df = static_cast<double>(n) - 2;
  r.df = df;
  if (constant) {
    r.flags |= CUMULON_FLAG_CONSTANT;
    return;
  }
  const double rr = clampUnit(rValue);
  r.estimate = rr;
  if (n < 4) r.flags |= CUMULON_FLAG_TOO_FEW;
  if (n < 3) return;
  const double t = std::sqrt(df) * rr / std::sqrt(1 - rr * rr);
  r.statistic = t;
  const double upper = studentTUpper(t, df), lower = studentTLower(t, df);
  switch (o.alternative) {
    case CUMULON_LESS:
      r.p_value = lower;
      break;
    case CUMULON_GREATER:
      r.p_value = upper;
      break;
    default:
      r.p_value = twoSided(lower, upper);
  }
  if (n < 4) return;
  // Fisher's z, as cor.test: the one-sided intervals open at -1 or 1.
  const double z = std::atanh(rr);
  const double sigma = 1 / std::sqrt(static_cast<double>(n) - 3);
  switch (o.alternative) {
    case CUMULON_LESS:
      r.conf_low = -1;
      r.conf_high = std::tanh(z + sigma * normalQuantile(o.conf_level));
      break;
    case CUMULON_GREATER:
      r.conf_low = std::tanh(z - sigma * normalQuantile(o.conf_level));
      r.conf_high = 1;
      break;
    default: {
      const double w = sigma * normalQuantile((1 + o.conf_level) / 2);
      r.conf_low = std::tanh(z - w);
      r.conf_high = std::tanh(z + w);
    }
  }
}

}  // namespace cumulon_host
