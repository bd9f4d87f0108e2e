#include "bandwidth_cv.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "csv.h"
#include "host_rules.h"
#include "library_calls.h"
#include "parallel.h"

namespace depreport {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The rows that take part, column-major m-by-d, and their responses.
struct Held {
  std::size_t m = 0, d = 0;
  std::vector<double> x, y;
};

// The squared leave-one-out error of each row under h, or +infinity for the candidate when a
// held-out row gets no estimate. Each thread walks its own run of held-out rows with the
// training set "all rows but i" in row order, moving row i back in as it goes to i + 1.
double score(const Held &s, std::int32_t kernel, double h, unsigned threads) {
  const std::size_t m = s.m, d = s.d;
  std::vector<double> err(m);
  std::atomic<bool> failed{false};
  const std::size_t parts = std::min<std::size_t>(std::max(1U, threads), m);
  runParts(parts, threads, [&](std::size_t part) {
    const Range r = partRange(m, parts, part);
    std::vector<double> tx((m - 1) * d), ty(m - 1), point(d);
    for (std::size_t k = 0; k < d; ++k)
      for (std::size_t i = 0, o = 0; i < m; ++i)
        if (i != r.begin) tx[o++ + (m - 1) * k] = s.x[i + m * k];
    for (std::size_t i = 0, o = 0; i < m; ++i)
      if (i != r.begin) ty[o++] = s.y[i];
    for (std::size_t i = r.begin; i < r.end && !failed; ++i) {
      if (i > r.begin) {  // position i - 1 held row i; it takes row i - 1 back
        for (std::size_t k = 0; k < d; ++k) tx[(i - 1) + (m - 1) * k] = s.x[(i - 1) + m * k];
        ty[i - 1] = s.y[i - 1];
      }
      for (std::size_t k = 0; k < d; ++k) point[k] = s.x[i + m * k];
      double est = 0;
      libKreg(tx, ty, static_cast<std::int32_t>(d), point, 1, kernel, h, &est,
              LibraryLines::discard);
      if (std::isnan(est)) {
        failed = true;
        return;
      }
      const double e = s.y[i] - est;
      err[i] = e * e;
    }
  });
  if (failed) return kInf;
  double sum = 0;  // in row order, so the score is the same for every thread count
  for (double e : err) sum += e;
  return sum / static_cast<double>(m);
}

}  // namespace

CvChoice crossValidatedBandwidth(const Columns &predictors, const std::vector<double> &y,
                                 std::int32_t kernel, unsigned threads) {
  const CvRule &rule = hostRules().cv;
  const std::size_t n = y.size();
  CvChoice c;
  c.step = n > rule.maxRows ? (n + rule.maxRows - 1) / rule.maxRows : 1;
  Held s;
  s.d = predictors.size();
  for (std::size_t i = 0; i < n; i += c.step) s.y.push_back(y[i]);
  s.m = c.rows = s.y.size();
  double range = 0;
  for (const std::vector<double> *column : predictors) {
    const std::vector<double> &col = *column;
    double lo = kInf, hi = -kInf;
    for (std::size_t i = 0; i < n; i += c.step) {
      s.x.push_back(col[i]);
      lo = std::min(lo, col[i]);
      hi = std::max(hi, col[i]);
    }
    range = std::max(range, hi - lo);
  }
  if (!(range > 0))
    throw InputError(
        "cross-validation cannot choose a bandwidth: the predictors do not vary; give one "
        "with --bandwidth");
  if (s.m < 2) throw InputError("cross-validation needs at least 2 rows");

  // Only the outermost guard moves the descriptors: one for the whole search.
  const LibraryStreams guard(LibraryLines::discard);
  std::vector<double> bandwidths, scores;
  for (int k = rule.kFirst; k <= rule.kLast; ++k) {
    const double b = std::ldexp(range * rule.quarter[static_cast<std::size_t>(k % 4)], -(k / 4));
    const double h = b * b;
    bandwidths.push_back(b);
    scores.push_back(std::isfinite(h) && h > 0 ? score(s, kernel, h, threads) : kInf);
  }
  c.candidates = bandwidths.size();
  const double best = *std::min_element(scores.begin(), scores.end());
  if (!std::isfinite(best))
    throw InputError(fmt::format(
        "cross-validation cannot choose a bandwidth: every candidate from {} down to {} leaves "
        "a held-out row without a training point in reach; give one with --bandwidth",
        bandwidths.front(), bandwidths.back()));
  // The candidates fall as k grows: the first within the tolerance is the largest.
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] <= best * (1 + rule.tolerance)) {
      c.bandwidth = bandwidths[i];
      c.score = scores[i];
      break;
    }
  return c;
}

}  // namespace depreport
