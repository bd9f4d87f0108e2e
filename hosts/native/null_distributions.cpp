#include "null_distributions.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "tails.h"

namespace cumulon_host {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The recursion takes about n^3 / 12 steps and n^2 / 4 doubles twice: at n = 800 one call
// takes 0.3 s (2.6 MB) on a loaded machine, a figure the test prints.
constexpr std::int32_t kKendallMaxN = 800;

// A running sum with Neumaier's compensation: the sliding window below adds and removes
// hundreds of thousands of terms, and a plain sum would carry the rounding of its largest
// past values into the small ones of the lower tail.
struct CompensatedSum {
  double sum = 0;
  double carry = 0;
  void add(double v) {
    const double t = sum + v;
    // The lost low part of the addition; which operand it came from depends on the sizes.
    carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  double value() const { return sum + carry; }
};

// The lower half (k = 0 .. floor(M / 2), M = n (n - 1) / 2) of the distribution of the
// number of inversions (equally, of concordant pairs) of a random permutation of n, as
// probabilities, by p_m(k) = (1/m) sum_{j = 0}^{m - 1} p_{m-1}(k - j): the m-th element
// adds j inversions, each j equally likely. The distribution is symmetric about M / 2, so
// an element of the previous row beyond its half is read at its mirror image. Empty on an
// allocation failure.
std::vector<double> kendallLowerHalf(std::int32_t n) {
  std::vector<double> previous, row;
  try {
    const std::size_t half = static_cast<std::size_t>(n) * (n - 1) / 4;
    previous.reserve(half + 1);
    row.reserve(half + 1);
  } catch (const std::bad_alloc &) {
    return {};
  }
  previous.assign(1, 1.0);  // m = 1: no inversions
  for (std::int64_t m = 2; m <= n; ++m) {
    const std::int64_t previousTotal = (m - 1) * (m - 2) / 2;
    const std::int64_t half = m * (m - 1) / 4;
    const auto previousAt = [&](std::int64_t k) {
      const std::int64_t mirrored = k <= previousTotal / 2 ? k : previousTotal - k;
      return mirrored < 0 ? 0.0 : previous[static_cast<std::size_t>(mirrored)];
    };
    row.assign(static_cast<std::size_t>(half + 1), 0.0);
    // In the lower half the window's sum only grows (it gains p_{m-1}(k) and loses the
    // smaller p_{m-1}(k - m)), so the compensated sum keeps each value's relative precision.
    CompensatedSum window;
    const double inverse = 1.0 / static_cast<double>(m);
    for (std::int64_t k = 0; k <= half; ++k) {
      if (k <= previousTotal) window.add(previousAt(k));
      if (k - m >= 0) window.add(-previousAt(k - m));
      row[static_cast<std::size_t>(k)] = window.value() * inverse;
    }
    previous.swap(row);
  }
  return previous;
}

// P(T <= q) for 0 <= q <= M / 2, summed from the smallest term up.
double kendallLowerSum(const std::vector<double> &half, std::int64_t q) {
  CompensatedSum sum;
  for (std::int64_t k = 0; k <= q; ++k) sum.add(half[static_cast<std::size_t>(k)]);
  return sum.value();
}

}  // namespace

std::int32_t kendallExactMaxN() {
  return kKendallMaxN;
}

double kendallExactLower(std::int64_t q, std::int32_t n) {
  if (n < 1 || n > kKendallMaxN) return kNaN;
  const std::int64_t total = static_cast<std::int64_t>(n) * (n - 1) / 2;
  if (q < 0) return 0;
  if (q >= total) return 1;
  const std::vector<double> half = kendallLowerHalf(n);
  if (half.empty()) return kNaN;
  // The smaller tail is always the one summed: above the middle, P(T <= q) is
  // 1 - P(T >= q + 1) = 1 - P(T <= M - q - 1), which keeps an upper p-value's digits.
  if (q <= total / 2) return kendallLowerSum(half, q);
  return 1 - kendallLowerSum(half, total - q - 1);
}

double kendallExactUpper(std::int64_t q, std::int32_t n) {
  if (n < 1 || n > kKendallMaxN) return kNaN;
  const std::int64_t total = static_cast<std::int64_t>(n) * (n - 1) / 2;
  // Symmetry: P(T >= q) = P(T <= M - q). q is clamped first so M - q cannot overflow.
  if (q <= 0) return 1;
  if (q > total) return 0;
  return kendallExactLower(total - q, n);
}

namespace {

constexpr std::int32_t kSpearmanEnumeratedMaxN = 9;
constexpr std::int32_t kSpearmanMaxN = 1290;
// S / 2 for n = 9 runs up to (9^3 - 9) / 6 = 120.
constexpr int kSpearmanHalfMax = 120;

// counts[n][S / 2]: how many permutations of n elements have sum of squared rank differences
// S, for n = 1 .. 9, by enumerating every permutation (9! = 362880) once.
struct SpearmanCounts {
  std::array<std::array<std::int64_t, kSpearmanHalfMax + 1>, kSpearmanEnumeratedMaxN + 1> counts{};

  SpearmanCounts() {
    for (int n = 1; n <= kSpearmanEnumeratedMaxN; ++n) {
      std::array<bool, kSpearmanEnumeratedMaxN> used{};
      place(n, 0, 0, used);
    }
  }

  void place(int n, int position, int sum, std::array<bool, kSpearmanEnumeratedMaxN> &used) {
    if (position == n) {
      ++counts[static_cast<std::size_t>(n)][static_cast<std::size_t>(sum / 2)];
      return;
    }
    for (int value = 0; value < n; ++value) {
      if (used[static_cast<std::size_t>(value)]) continue;
      used[static_cast<std::size_t>(value)] = true;
      place(n, position + 1, sum + (position - value) * (position - value), used);
      used[static_cast<std::size_t>(value)] = false;
    }
  }
};

const SpearmanCounts &spearmanCounts() {
  static const SpearmanCounts table;  // built once, thread-safe, no allocation
  return table;
}

// The fraction of the permutations of n <= 9 elements whose S lies in [from, to].
double spearmanCountFraction(std::int32_t n, std::int64_t from, std::int64_t to) {
  const auto &row = spearmanCounts().counts[static_cast<std::size_t>(n)];
  const std::int64_t halves = (static_cast<std::int64_t>(n) * n * n - n) / 6;
  std::int64_t inside = 0, permutations = 0;
  for (std::int64_t h = 0; h <= halves; ++h) {
    const std::int64_t count = row[static_cast<std::size_t>(h)];
    permutations += count;
    if (2 * h >= from && 2 * h <= to) inside += count;
  }
  return static_cast<double>(inside) / static_cast<double>(permutations);
}

// AS 89 (Best and Roberts, Applied Statistics 24 (1975) 377-379): P(S >= v) (or, lower,
// P(S < v)) by the Edgeworth series in the standardised v - 1, the 1 being the continuity
// correction. v is taken as it is, odd or not: cor.test() hands in the rounded statistic
// (plus 2 for the lower tail) without making it even, so an odd v gets a p-value between
// those of its even neighbours. The lower tail is the normal's lower tail less the correction, not
// 1 - the upper tail, so a small lower p-value keeps its digits. The grouping of the terms is the
// published one, and the standardisation the one whose rounding reproduces cor.test()'s
// p-values bit for bit: do not "simplify" either.
double spearmanEdgeworth(double v, std::int32_t n, bool lower) {
  constexpr double c1 = 0.2274, c2 = 0.2531, c3 = 0.1745, c4 = 0.0758, c5 = 0.1033, c6 = 0.3932,
                   c7 = 0.0879, c8 = 0.0151, c9 = 0.0072, c10 = 0.0831, c11 = 0.0131, c12 = 4.6e-4;
  const double b = 1.0 / n;
  // n^2 - 1 and n - 1 are exact: the standardisation rounds only where cor.test()'s does.
  const double nn = n;
  const double x = (6.0 * (v - 1) * b / (nn * nn - 1) - 1) * std::sqrt(nn - 1);
  double y = x * x;
  const double u = x * b *
                   (c1 + b * (c2 + c3 * b) +
                    y * (-c4 + b * (c5 + c6 * b) -
                         y * b * (c7 + c8 * b - y * (c9 - c10 * b + y * b * (c11 - c12 * y)))));
  y = u / std::exp(y / 2);
  const double p = lower ? normalLower(x) - y : y + normalUpper(x);
  return p < 0 ? 0 : p > 1 ? 1 : p;
}

// cor.test()'s tail at the integer v: P(S >= v) (upper) or P(S < v) (lower), n in 2 .. 1290.
double spearmanTail(std::int64_t v, std::int32_t n, bool lower) {
  const std::int64_t total = (static_cast<std::int64_t>(n) * n * n - n) / 3;
  if (v <= 0) return lower ? 0 : 1;
  if (v > total) return lower ? 1 : 0;
  if (n <= kSpearmanEnumeratedMaxN) {
    return lower ? spearmanCountFraction(n, 0, v - 1) : spearmanCountFraction(n, v, total);
  }
  return spearmanEdgeworth(static_cast<double>(v), n, lower);
}

// cor.test() first rounds S to the nearest integer, half to even as R's round() (written
// out, so that it does not hang on the floating-point rounding mode); a value beyond +-1e15
// is beyond every tail of every n here and is clamped. NaN stays NaN.
bool roundedStatistic(double s, std::int64_t &is) {
  if (std::isnan(s)) return false;
  const double clamped = s > 1e15 ? 1e15 : s < -1e15 ? -1e15 : s;
  double r = std::round(clamped);  // half away from zero
  if (std::fabs(clamped - std::trunc(clamped)) == 0.5) r = 2 * std::round(clamped / 2);
  is = static_cast<std::int64_t>(r);
  return true;
}

}  // namespace

std::int32_t spearmanExactMaxN() {
  return kSpearmanMaxN;
}

double spearmanExactUpper(double s, std::int32_t n) {
  std::int64_t is = 0;
  if (n < 2 || n > kSpearmanMaxN || !roundedStatistic(s, is)) return kNaN;
  return spearmanTail(is, n, false);
}

double spearmanExactLower(double s, std::int32_t n) {
  std::int64_t is = 0;
  if (n < 2 || n > kSpearmanMaxN || !roundedStatistic(s, is)) return kNaN;
  // P(S <= s) = P(S < s + 2), S being even: the form cor.test() asks for (an odd s thus
  // counts as s + 1 in the enumeration).
  return spearmanTail(is + 2, n, true);
}

}  // namespace cumulon_host
