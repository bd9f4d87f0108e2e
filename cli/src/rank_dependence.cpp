#include "rank_dependence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "host_rules.h"
#include "student_t.h"

namespace depreport {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A signed 128-bit sum of 64-bit terms: the centred doubled mid-ranks are integers below n in
// magnitude, so the sums of their products are exact here whatever n the libraries take.
class WideSum {
 public:
  void add(std::int64_t v) {
    const std::uint64_t before = lo_;
    lo_ += static_cast<std::uint64_t>(v);
    hi_ += (v < 0 ? -1 : 0) + (lo_ < before ? 1 : 0);
  }
  // The nearest double but for a second rounding (the magnitude's two halves are converted
  // separately, after the sign is taken off, so nothing cancels).
  double value() const {
    std::uint64_t lo = lo_;
    std::int64_t hi = hi_;
    const bool negative = hi < 0;
    if (negative) {
      lo = ~lo + 1;
      hi = ~hi + (lo == 0 ? 1 : 0);
    }
    const double m = static_cast<double>(hi) * 0x1p64 + static_cast<double>(lo);
    return negative ? -m : m;
  }

 private:
  std::uint64_t lo_ = 0;
  std::int64_t hi_ = 0;
};

std::uint64_t pairsIn(std::size_t t) {
  return static_cast<std::uint64_t>(t) * (t - 1) / 2;
}

// The sums over tie groups of sizes t that R's variance of S takes, each the double nearest
// its exact integer value.
struct TieSums {
  double t1 = 0;  // sum t (t - 1)
  double t2 = 0;  // sum t (t - 1) (t - 2)
  double t5 = 0;  // sum t (t - 1) (2 t + 5)
};

TieSums tieSums(const std::array<std::uint64_t, CUMULON_RANK_COUNTS> &c, int t1, int t2, int t5) {
  return {static_cast<double>(c[t1]), cumulon_count_double(c.data(), t2),
          cumulon_count_double(c.data(), t5)};
}

double clampUnit(double v) {
  return std::isnan(v) ? v : std::clamp(v, -1.0, 1.0);
}

// Two-sided p-value of Kendall's S under independence, normal approximation with R's
// tie-corrected variance (cor.test, exact = FALSE, continuity = FALSE).
double kendallPValue(std::int64_t s, std::size_t size, const TieSums &x, const TieSums &y) {
  if (size < 3) return kNaN;
  const auto n = static_cast<double>(size);
  const double v0 = n * (n - 1) * (2 * n + 5);
  const double v1 = x.t1 * y.t1;
  const double v2 = x.t2 * y.t2;
  const double var =
      (v0 - x.t5 - y.t5) / 18 + v1 / (2 * n * (n - 1)) + v2 / (9 * n * (n - 1) * (n - 2));
  const double z = static_cast<double>(s) / std::sqrt(var);
  return std::erfc(std::fabs(z) * M_SQRT1_2);
}

// Two-sided p-value of Spearman's rho, the t approximation with n - 2 degrees of freedom
// (cor.test, exact = FALSE): t^2 = rho^2 (n - 2) / (1 - rho^2), so the incomplete beta's x
// is 1 - rho^2 and 1 - x is rho^2, each formed without cancellation.
double spearmanPValue(double rho, std::size_t size) {
  if (size < 3 || std::isnan(rho)) return kNaN;
  if (std::fabs(rho) == 1) return 0;
  const double df = static_cast<double>(size) - 2;
  const double x = (1 - rho) * (1 + rho);
  return std::min(1.0, incompleteBeta(x, rho * rho, df / 2, 0.5));
}

}  // namespace

std::int64_t permutationScore(const std::vector<std::int32_t> &ranks) {
  // Inversions by merge sort; S = pairs - 2 inversions (no two ranks are equal).
  std::vector<std::int32_t> a(ranks), buffer(ranks.size());
  std::uint64_t inversions = 0;
  const std::size_t n = a.size();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (a[j] < a[i]) {
          inversions += mid - i;
          buffer[k++] = a[j++];
        } else {
          buffer[k++] = a[i++];
        }
      }
      while (i < mid) buffer[k++] = a[i++];
      while (j < hi) buffer[k++] = a[j++];
    }
    a.swap(buffer);
  }
  return static_cast<std::int64_t>(pairsIn(n)) - 2 * static_cast<std::int64_t>(inversions);
}

RankDependence rankDependence(const RankedSample &ranked, LibraryLines lines) {
  const HostRules &rules = hostRules();
  RankDependence r;
  const std::size_t n = ranked.ranks.size();
  r.n = n;
  r.pairs = pairsIn(n);

  const auto &c = ranked.counts;
  r.tiedFirst = c[CUMULON_TIED_X];
  r.tiedSecond = c[CUMULON_TIED_Y];
  r.tiedPairs = r.tiedFirst + r.tiedSecond - c[CUMULON_TIED_BOTH];
  const TieSums sx = tieSums(c, CUMULON_T1_X, CUMULON_T2_X_LO, CUMULON_T5_X_LO);
  const TieSums sy = tieSums(c, CUMULON_T1_Y, CUMULON_T2_Y_LO, CUMULON_T5_Y_LO);

  // Kendall: the tie-broken permutation orders every pair tied in x or y discordantly, as
  // tau_EC scores a tie, so the library's score is S less the tied pairs.
  if (n <= rules.kendallLibraryMaxN) {
    r.libraryTauEC = libTau(ranked.ranks, lines);
    const double libraryScore = *r.libraryTauEC * static_cast<double>(r.pairs);
    r.kendallS = std::llround(libraryScore) + static_cast<std::int64_t>(r.tiedPairs);
    r.kendallMethod = "library";
  } else {
    r.kendallS = permutationScore(ranked.ranks) + static_cast<std::int64_t>(r.tiedPairs);
    r.kendallMethod = "host";
  }
  if (n <= rules.spearmanLibraryMaxN) r.libraryRhoEC = libRho(ranked.ranks, lines);

  if (r.tiedFirst == r.pairs || r.tiedSecond == r.pairs) {
    r.warning = rules.constantWarning;
    r.kendallTauB = r.kendallPValue = r.spearmanRho = r.spearmanPValue = kNaN;
    r.spearmanMethod = "host";
    return r;
  }
  r.kendallTauB = clampUnit(static_cast<double>(r.kendallS) /
                            std::sqrt(static_cast<double>(r.pairs - r.tiedFirst) *
                                      static_cast<double>(r.pairs - r.tiedSecond)));
  r.kendallPValue = kendallPValue(r.kendallS, n, sx, sy);

  if (r.tiedFirst == 0 && r.tiedSecond == 0 && r.libraryRhoEC) {
    r.spearmanRho = clampUnit(*r.libraryRhoEC);
    r.spearmanMethod = "library";
  } else {
    WideSum sxx, syy, sxy;
    // |centred| < n < 2^31: 32 bits hold the mid-ranks, their products are taken in 64.
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t a = ranked.centredFirst[i], b = ranked.centredSecond[i];
      sxx.add(a * a);
      syy.add(b * b);
      sxy.add(a * b);
    }
    r.spearmanRho = clampUnit(sxy.value() / std::sqrt(sxx.value() * syy.value()));
    r.spearmanMethod = "host";
  }
  r.spearmanPValue = spearmanPValue(r.spearmanRho, n);
  return r;
}

}  // namespace depreport
