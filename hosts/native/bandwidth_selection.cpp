#include "bandwidth_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "local_linear.h"

namespace cumulon_host {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Total order on finite values with -0 before +0: rows equal under it are equal bit for bit.
bool before(double a, double b) {
  return a < b || (a == b && std::signbit(a) && !std::signbit(b));
}

// The rows in reach of the widest candidate (widest: its kernel scale, sqrt(h) or h) from row
// i: one run [lo, hi] around i, since the rows are sorted by the first predictor and its
// square alone bounds the squared distance.
template <bool Distance, bool Compact>
std::pair<std::size_t, std::size_t> runInReach(const CvRows &s, std::size_t i, double widest,
                                               double zeroFrom) {
  const double *z = s.z.data();
  const auto reach = [&](std::size_t j) {
    const double d1 = z[j] - z[i];
    const double q1 = d1 * d1;
    const double t = (Distance ? std::sqrt(q1) : q1) / widest;
    return Compact ? t < 1.0 : t < zeroFrom;
  };
  std::size_t lo = i, hi = i;
  while (lo > 0 && reach(lo - 1)) --lo;
  while (hi + 1 < s.m && reach(hi + 1)) ++hi;
  return {lo, hi};
}

// The pass for one kernel, its shape a template argument so that the innermost loop calls it
// directly. The candidates fall, so a pair whose weight is 0 at one candidate has weight 0 at
// every later one (t grows, and every shape is nonincreasing in t), and the loop over them
// ends there: skipping a zero weight leaves both of kreg's sums as they are (adding +0 or -0
// to a sum that starts at +0.0 changes no bit).
template <KernelShape Shape, bool Distance, bool Compact>
void passRows(const CvRows &s, const std::vector<double> &h, std::size_t begin, std::size_t end,
              double *est) {
  const std::size_t m = s.m, d = s.d, K = h.size();
  std::vector<double> scale(K), A(K), W(K), point(d);
  for (std::size_t k = 0; k < K; ++k) scale[k] = Distance ? std::sqrt(h[k]) : h[k];
  const double *z = s.z.data();
  const double zeroFrom = gaussianZeroFrom();
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t k = 0; k < d; ++k) point[k] = z[i + m * k];
    const auto [lo, hi] = runInReach<Distance, Compact>(s, i, scale[0], zeroFrom);
    std::fill(A.begin(), A.end(), 0.0);
    std::fill(W.begin(), W.end(), 0.0);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (j == i) continue;
      double q = 0.0;
      for (std::size_t k = 0; k < d; ++k) {
        const double diff = z[j + m * k] - point[k];
        q = q + diff * diff;
      }
      if (Distance) q = std::sqrt(q);
      const double yj = s.y[j];
      for (std::size_t k = 0; k < K; ++k) {
        const double t = q / scale[k];
        if (!Compact && t >= zeroFrom) break;
        const double w = Shape(t);
        if (w == 0.0) break;
        A[k] = w * yj + A[k];
        W[k] = W[k] + w;
      }
    }
    double *out = est + (i - begin) * K;
    for (std::size_t k = 0; k < K; ++k) out[k] = W[k] == 0.0 ? kNaN : A[k] / W[k];
  }
}

// The pass of a local linear fit: for each held-out row, each candidate's weighted means of
// the offsets from the row (and of y) and their weighted co-moments, updated pair by pair
// (West's weighted form of Welford's update) in the order of the training rows. The co-moments
// are about the running means, not about the row: a row whose neighbours all lie to one side
// at a distance (a Gaussian row beyond the data) has offsets that are all alike, and raw
// second moments would cancel to nothing. The break on a zero weight is the local constant
// pass's: a pair of weight 0 adds nothing to any sum. Dims is the number of predictors when
// it is fixed at compile time (one predictor, whose loops the compiler then unrolls), else 0.
template <KernelShape Shape, bool Distance, bool Compact, std::size_t Dims>
void passRowsLinear(const CvRows &s, const std::vector<double> &h, std::size_t begin,
                    std::size_t end, double *est) {
  const std::size_t m = s.m, d = Dims != 0 ? Dims : s.d, K = h.size();
  std::vector<double> scale(K), W(K), meanY(K), mean(K * d), co(K * d * d), coY(K * d);
  std::vector<double> point(d), offset(d), delta(d), cov(d * d), rhs(d);
  for (std::size_t k = 0; k < K; ++k) scale[k] = Distance ? std::sqrt(h[k]) : h[k];
  const double *z = s.z.data();
  const double zeroFrom = gaussianZeroFrom();
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t a = 0; a < d; ++a) point[a] = z[i + m * a];
    const auto [lo, hi] = runInReach<Distance, Compact>(s, i, scale[0], zeroFrom);
    std::fill(W.begin(), W.end(), 0.0);
    std::fill(meanY.begin(), meanY.end(), 0.0);
    std::fill(mean.begin(), mean.end(), 0.0);
    std::fill(co.begin(), co.end(), 0.0);
    std::fill(coY.begin(), coY.end(), 0.0);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (j == i) continue;
      double q = 0.0;
      for (std::size_t a = 0; a < d; ++a) {
        offset[a] = z[j + m * a] - point[a];
        q = q + offset[a] * offset[a];
      }
      if (Distance) q = std::sqrt(q);
      const double yj = s.y[j];
      for (std::size_t k = 0; k < K; ++k) {
        const double t = q / scale[k];
        if (!Compact && t >= zeroFrom) break;
        const double w = Shape(t);
        if (w == 0.0) break;
        const double total = W[k] + w;
        const double r = w / total;
        double *mk = mean.data() + k * d;
        for (std::size_t a = 0; a < d; ++a) {
          delta[a] = offset[a] - mk[a];
          mk[a] = mk[a] + r * delta[a];
        }
        const double deltaY = yj - meanY[k];
        meanY[k] = meanY[k] + r * deltaY;
        double *ck = co.data() + k * d * d;
        for (std::size_t a = 0; a < d; ++a) {
          const double wa = w * delta[a];
          for (std::size_t b = a; b < d; ++b)
            ck[a + d * b] = ck[a + d * b] + wa * (offset[b] - mk[b]);
          coY[k * d + a] = coY[k * d + a] + wa * (yj - meanY[k]);
        }
        W[k] = total;
      }
    }
    double *out = est + (i - begin) * K;
    for (std::size_t k = 0; k < K; ++k) {
      // No weight, or only weights whose sum is below the least full Gaussian weight (its
      // subnormal parts would have lost their digits): no fit.
      if (!(W[k] >= kLeastFullWeight)) {
        out[k] = kNaN;
        continue;
      }
      const double *ck = co.data() + k * d * d;
      for (std::size_t a = 0; a < d; ++a) {
        rhs[a] = coY[k * d + a] / W[k];
        for (std::size_t b = a; b < d; ++b) cov[a + d * b] = cov[b + d * a] = ck[a + d * b] / W[k];
      }
      solveLocalLinear(d, mean.data() + k * d, meanY[k], cov, rhs, out[k]);
    }
  }
}

// The grid of cross-validation: factors 2^(1 - k) of the predictors' standard deviation for
// k = 0 .. 10, from 2 down to 2^-9, exact powers of two. A pair's cost is one exp for each
// candidate it reaches, so the grid is coarse and the refinement does the rest.
constexpr int kGridSteps = 11;
double gridFactor(int k) {
  return std::ldexp(1.0, 1 - k);
}
// Refinement: successive parabolic interpolation with golden-section steps where the parabola
// does not help, in log-bandwidth on the bracket of the grid's best (its two neighbours), one
// bandwidth a pass, until the bracket spans less than 3 % or a parabolic step moves less
// than 0.5 % (five or six passes on smooth scores, against eight or nine of golden section
// alone: each pass costs an exp for every pair in reach).
constexpr int kMaxRefinements = 16;
constexpr double kBracketRatio = 1.03;
constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt(5)) / 2
constexpr double kLeastStep = 1.005;            // a parabolic step of less than 0.5 % ends it

struct Scored {
  double bandwidth;
  double score;
};

}  // namespace

int chooseBandwidth(const double *x, const double *y, std::size_t n, std::size_t d,
                    const cumulon_kreg_options &o, std::size_t maxRows, double *scaleOut,
                    cumulon_cv_result &r) {
  const std::vector<std::uint32_t> order = rowsByValue(x, y, n, d);
  // Written on every way out: NaN until the scales are known.
  for (std::size_t k = 0; k < d; ++k) scaleOut[k] = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> sd(d);
  for (std::size_t k = 0; k < d; ++k) {
    const double *col = x + n * k;
    // The sums run on the column times a power of two that brings its largest magnitude near
    // 1, so that neither the sum nor the squares overflow or underflow on a column of finite
    // values; the scaling is exact, so an ordinary column's standard deviation keeps its bits.
    double big = 0.0;
    for (std::uint32_t i : order) big = std::max(big, std::fabs(col[i]));
    const double unit = big > 0.0 ? std::ldexp(1.0, -std::ilogb(big)) : 1.0;
    double sum = 0.0;
    for (std::uint32_t i : order) sum += col[i] * unit;
    const double mean = sum / static_cast<double>(n);
    double ss = 0.0;
    for (std::uint32_t i : order) ss += (col[i] * unit - mean) * (col[i] * unit - mean);
    sd[k] = std::sqrt(ss / static_cast<double>(n - 1)) / unit;
    if (!(sd[k] > 0.0) || !std::isfinite(sd[k])) {
      r.flags |= CUMULON_CV_CONSTANT;
      return CUMULON_HOST_OK;
    }
  }
  // Above maxRows, the rows at evenly spaced positions of the order by value: a systematic
  // sample along the first predictor that no reordering of the rows changes.
  const std::size_t m = std::min(n, maxRows);
  if (m < n) r.flags |= CUMULON_CV_SUBSAMPLE;
  CvRows s;
  s.m = m;
  s.d = d;
  s.z.resize(m * d);
  s.y.resize(m);
  for (std::size_t j = 0; j < m; ++j) {
    const std::size_t i =
        order[m == n ? j
                     : static_cast<std::size_t>((2 * static_cast<std::uint64_t>(j) + 1) * n /
                                                (2 * static_cast<std::uint64_t>(m)))];
    s.y[j] = y[i];
    for (std::size_t k = 0; k < d; ++k)
      s.z[j + m * k] = d == 1 ? x[i + n * k] : x[i + n * k] / sd[k];
  }
  // One predictor keeps its own units (scale 1, so the fit hands kreg the column itself);
  // several are each divided by their standard deviation, so that the choice does not depend
  // on the units of any one of them.
  const double base = d == 1 ? sd[0] : 1.0;
  for (std::size_t k = 0; k < d; ++k) scaleOut[k] = d == 1 ? 1.0 : sd[k];
  const KernelEntry &kernel = *kernelEntry(o.kernel);
  const Callbacks cb{o.progress, o.progress_context, o.interrupt, o.interrupt_context};
  const std::int64_t total = static_cast<std::int64_t>(m) * (1 + kMaxRefinements);
  std::vector<Scored> seen;
  // Scores the bandwidths (falling), those whose square is not a usable h at +infinity.
  const auto score = [&](const std::vector<double> &bandwidths, int pass) -> int {
    std::vector<double> h, sc;
    std::vector<double> usable;
    for (double b : bandwidths) {
      const double hh = b * b;
      if (std::isfinite(hh) && hh > 0.0) {
        usable.push_back(b);
        h.push_back(hh);
      } else {
        seen.push_back({b, kInf});
      }
    }
    // A refinement whose one bandwidth squares beyond the doubles (or to 0) has nothing left
    // to score.
    if (!h.empty()) {
      const int status = leaveOneOutScores(s, kernel, o.degree, h, o.threads, cb,
                                           static_cast<std::int64_t>(m) * pass, total, sc);
      if (status != CUMULON_HOST_OK) return status;
      for (std::size_t k = 0; k < usable.size(); ++k) seen.push_back({usable[k], sc[k]});
    }
    std::sort(seen.begin(), seen.end(),
              [](const Scored &a, const Scored &b) { return a.bandwidth < b.bandwidth; });
    return CUMULON_HOST_OK;
  };
  // The best so far: the smallest score, the largest bandwidth among equal scores.
  const auto best = [&] {
    std::size_t b = 0;
    for (std::size_t i = 1; i < seen.size(); ++i)
      if (seen[i].score <= seen[b].score) b = i;
    return b;
  };
  std::vector<double> grid;
  for (int k = 0; k < kGridSteps; ++k) grid.push_back(base * gridFactor(k));
  int status = score(grid, 0);
  if (status != CUMULON_HOST_OK) return status;
  if (seen[best()].score < kInf) {
    const std::size_t at = best();
    const std::size_t below = at > 0 ? at - 1 : at, above = at + 1 < seen.size() ? at + 1 : at;
    // a < b < c in log-bandwidth, b the best so far; a == b or b == c at an edge of the grid.
    double a = std::log(seen[below].bandwidth), fa = seen[below].score;
    double b = std::log(seen[at].bandwidth), fb = seen[at].score;
    double c = std::log(seen[above].bandwidth), fc = seen[above].score;
    const double step = std::log(kLeastStep);
    for (int pass = 1; pass <= kMaxRefinements && c - a > std::log(kBracketRatio); ++pass) {
      // The vertex of the parabola through the three points where it lies well inside the
      // bracket (the score is smooth near its minimum, and this converges in a few passes),
      // else the golden-section point of the larger side.
      double u = std::numeric_limits<double>::quiet_NaN();
      if (a < b && b < c && fa < kInf && fc < kInf) {
        const double left = (b - a) * (fb - fc), right = (b - c) * (fb - fa);
        const double den = 2 * (left - right);
        if (den != 0) u = b - ((b - a) * left - (b - c) * right) / den;
      }
      const bool inside = std::isfinite(u) && u > a + step && u < c - step;
      if (inside && std::fabs(u - b) < step) break;  // b is the vertex, to within the step
      if (!inside || std::fabs(u - b) < step)
        u = c - b > b - a ? b + kGolden * (c - b) : b - kGolden * (b - a);
      const double v = std::exp(u);
      status = score({v}, pass);
      if (status != CUMULON_HOST_OK) return status;
      double fv = kInf;
      for (const Scored &q : seen)
        if (q.bandwidth == v) fv = q.score;
      const bool better = fv < fb || (fv == fb && u > b);
      if (better && u > b) {
        a = b, fa = fb, b = u, fb = fv;
      } else if (better) {
        c = b, fc = fb, b = u, fb = fv;
      } else if (u > b) {
        c = u, fc = fv;
      } else {
        a = u, fa = fv;
      }
    }
  }
  // The refinement may end before its last pass: the progress ends at the total all the same.
  if (cb.progress != nullptr) cb.progress(cb.progressContext, total, total);
  r.candidates = static_cast<std::int32_t>(seen.size());
  r.rows = static_cast<std::int64_t>(m);
  const Scored chosen = seen[best()];
  if (!(chosen.score < kInf)) {
    r.flags |= CUMULON_CV_NO_WEIGHT;
    return CUMULON_HOST_OK;
  }
  // A subsample's choice is carried to n rows at the rate of the optimal bandwidth, n^(-1/(d + 4))
  // for a local constant and a local linear fit alike.
  const double carry = m < n ? std::pow(static_cast<double>(m) / static_cast<double>(n),
                                        1.0 / (static_cast<double>(d) + 4.0))
                             : 1.0;
  r.bandwidth = chosen.bandwidth * carry;
  r.factor = r.bandwidth / base;
  r.score = chosen.score;
  return CUMULON_HOST_OK;
}

std::vector<std::uint32_t> rowsByValue(const double *x, const double *y, std::size_t n,
                                       std::size_t ndim) {
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < ndim; ++k) {
      const double u = x[a + n * k], v = x[b + n * k];
      if (before(u, v)) return true;
      if (before(v, u)) return false;
    }
    return before(y[a], y[b]);
  });
  return order;
}

namespace {

// The pass of each row of the kernel table, the row's shape, argument and support its
// template arguments; the kernel's own row runs.
template <std::size_t... R>
void passRowsOfKernel(const CvRows &s, const KernelEntry &kernel, std::int32_t degree,
                      const std::vector<double> &h, std::size_t begin, std::size_t end, double *est,
                      std::index_sequence<R...>) {
  const auto run = [&](auto pass) { pass(s, h, begin, end, est); };
  // One predictor's local linear pass has its loops unrolled; several take the general one.
  static_cast<void>(
      ((kernel.code == kKernels[R].code &&
        (degree == 0
             ? run(passRows<kKernels[R].shape, kKernels[R].takesDistance, kKernels[R].compact>)
         : s.d == 1 ? run(passRowsLinear<kKernels[R].shape, kKernels[R].takesDistance,
                                         kKernels[R].compact, 1>)
                    : run(passRowsLinear<kKernels[R].shape, kKernels[R].takesDistance,
                                         kKernels[R].compact, 0>),
         true)) ||
       ...));
}

}  // namespace

void leaveOneOutRows(const CvRows &s, const KernelEntry &kernel, std::int32_t degree,
                     const std::vector<double> &h, std::size_t begin, std::size_t end,
                     double *est) {
  passRowsOfKernel(s, kernel, degree, h, begin, end, est,
                   std::make_index_sequence<kKernels.size()>());
}

int leaveOneOutScores(const CvRows &s, const KernelEntry &kernel, std::int32_t degree,
                      const std::vector<double> &h, std::int32_t threads, const Callbacks &cb,
                      std::int64_t offset, std::int64_t total, std::vector<double> &scores) {
  const std::size_t K = h.size(), m = s.m;
  constexpr std::size_t kRowsPerChunk = 32;
  std::vector<double> est(m * K);
  const std::size_t chunks = (m + kRowsPerChunk - 1) / kRowsPerChunk;
  const int status = runChunks(
      chunks, threads, cb,
      [&](std::size_t c) {
        const std::size_t b = c * kRowsPerChunk, e = std::min(m, b + kRowsPerChunk);
        leaveOneOutRows(s, kernel, degree, h, b, e, est.data() + b * K);
      },
      [&](std::size_t c) {
        return static_cast<std::int64_t>(std::min(m, (c + 1) * kRowsPerChunk) - c * kRowsPerChunk);
      },
      offset, total);
  scores.assign(K, 0.0);
  if (status != CUMULON_HOST_OK) return status;
  for (std::size_t k = 0; k < K; ++k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < m && sum < kInf; ++i) {
      const double e = est[i * K + k];
      if (std::isnan(e)) {
        sum = kInf;
        break;
      }
      const double r = s.y[i] - e;
      sum += r * r;
    }
    scores[k] = sum / static_cast<double>(m);
  }
  return CUMULON_HOST_OK;
}

}  // namespace cumulon_host
