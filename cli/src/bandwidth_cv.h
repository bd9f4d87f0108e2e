// The bandwidth chosen by least-squares leave-one-out cross-validation over the fixed grid of
// candidates of host_rules.json ("bandwidth", "cv"), so that every host chooses the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depreport {

// Columns of equal length, one per predictor, held elsewhere.
using Columns = std::vector<const std::vector<double> *>;

struct CvChoice {
  double bandwidth = 0;  // in the predictors' units
  double score = 0;      // its mean squared leave-one-out error
  std::size_t rows = 0;  // the rows that took part
  std::size_t step = 1;  // every step-th row took part
  std::size_t candidates = 0;
};

// predictors: one column per predictor, each n long; y n long. Throws InputError when the
// predictors do not vary or no candidate gives every held-out row an estimate. The library's
// lines are discarded while the search runs: a candidate that leaves a row without weight
// only scores +infinity.
CvChoice crossValidatedBandwidth(const Columns &predictors, const std::vector<double> &y,
                                 std::int32_t kernel, unsigned threads);

}  // namespace depreport
