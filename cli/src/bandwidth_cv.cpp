/*
 * Chooses one bandwidth for a kernel regression by handing the predictors and the response to the
 * host core's cross-validation. The columns are first joined into one block, and the core's status
 * is checked before its result is read. Outcomes that the data cause become InputError messages
 * pointing to --bandwidth; otherwise the result is copied into a CvChoice.
 */
#include "bandwidth_cv.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "../../hosts/native/kernel_regression.h"
#include "csv.h"

namespace depreport {

CvChoice crossValidatedBandwidth(const Columns &predictors, const std::vector<double> &y,
                                 std::int32_t kernel, int degree, unsigned threads) {
  const std::size_t n = y.size(), d = predictors.size();
  if (n < 2) throw InputError("cross-validation needs at least 2 rows");
  std::vector<double> x;
  x.reserve(n * d);
  // Column after column, so row i of predictor j lands at x[i + n * j]. The core is told only n
  // and d, so each column must hold exactly n values.
  for (const std::vector<double> *column : predictors)
    x.insert(x.end(), column->begin(), column->end());
  cumulon_kreg_options options;
  cumulon_kreg_options_init(&options);
  options.kernel = kernel;
  options.degree = degree;
  // Clamped while still unsigned, so the cast cannot go negative: 0 becomes 1 and 5000 becomes
  // 1024.
  options.threads = static_cast<std::int32_t>(std::clamp(threads, 1U, 1024U));
  std::vector<double> scale(d);
  cumulon_cv_result r;
  const int status = cumulon_bandwidth_cv(x.data(), y.data(), static_cast<std::int64_t>(n),
                                          static_cast<std::int32_t>(d), &options, scale.data(), &r);
  if (status == CUMULON_HOST_NO_MEMORY) throw std::bad_alloc();
  if (status != CUMULON_HOST_OK)
    throw std::logic_error("cross-validation: the host core refused checked arguments");
  // An OK status can still come without a usable bandwidth, so these flags are tested before the
  // result is copied.
  if (r.flags & CUMULON_CV_CONSTANT)
    throw InputError(
        "cross-validation cannot choose a bandwidth: a predictor does not vary; give one "
        "with --bandwidth");
  if (r.flags & CUMULON_CV_NO_WEIGHT)
    throw InputError(
        std::string("cross-validation cannot choose a bandwidth: every candidate leaves a "
                    "held-out row without ") +
        (degree == 1 ? "enough training points in reach to fit a line"
                     : "a training point in reach") +
        "; give one with --bandwidth");
  CvChoice c;
  c.bandwidth = r.bandwidth;
  c.factor = r.factor;
  if (d > 1) c.scale = scale;
  c.score = r.score;
  c.rows = static_cast<std::size_t>(r.rows);
  c.subsample = (r.flags & CUMULON_CV_SUBSAMPLE) != 0;
  c.candidates = static_cast<std::size_t>(r.candidates);
  return c;
}

}  // namespace depreport
