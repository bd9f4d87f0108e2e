// The bandwidth chosen by least-squares leave-one-out cross-validation, by the host core's
// rule (host_rules.json, "bandwidth", "cv", "core"; hosts/native/kernel_regression.h), so that
// every host chooses the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depreport {

// Columns of equal length, one per predictor, held elsewhere.
using Columns = std::vector<const std::vector<double> *>;

struct CvChoice {
  double bandwidth = 0;       // kreg's h is its square, on the columns divided by `scale`
  double factor = 0;          // the bandwidth in units of the predictors' standard deviations
  std::vector<double> scale;  // empty for one predictor (its own units), else each one's sd
  double score = 0;           // its mean squared leave-one-out error
  std::size_t rows = 0;       // the rows that took part
  bool subsample = false;     // more rows than the rule takes: chosen on a systematic sample
  std::size_t candidates = 0;
};

// predictors: one column per predictor, each n long; y n long; degree the fit whose
// leave-one-out error is scored (0 local constant, 1 local linear). Throws InputError when a
// predictor does not vary or no candidate gives every held-out row an estimate. The choice
// does not depend on the order of the rows nor on the thread count.
CvChoice crossValidatedBandwidth(const Columns &predictors, const std::vector<double> &y,
                                 std::int32_t kernel, int degree, unsigned threads);

}  // namespace depreport
