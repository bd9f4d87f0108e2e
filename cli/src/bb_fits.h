// The report's fits of the BB copula families: maximum pseudo-likelihood per family from the
// host core (hosts/native/bb_copulas.h), ranked by AIC, with the bootstrap goodness-of-fit
// p-values on request and the best family's copula on the grid of the copula picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bb_copulas.h"

namespace depreport {

// The seed of the bootstrap when --seed is not given: fixed, so that a report is the same
// every time it is run (docs/cli.md).
constexpr std::uint64_t kDefaultBBSeed = 20240101;

struct BBFitChoice {
  std::vector<std::string> families;  // as given: "all", names or codes; empty: no fits
  std::int64_t gofReplicates = 0;     // 0: no goodness-of-fit test
  std::uint64_t seed = kDefaultBBSeed;
};

struct BBFitSection {
  bool run = false;
  std::size_t n = 0;
  double dataTau = 0;  // the data's Kendall's tau-b, beside each fit's implied tau
  std::vector<std::string> warnings;  // as the R and Python fits give them
  struct Fit {
    std::string family;
    std::int32_t code = 0;
    cumulon_bb_fit_result result{};
    std::optional<double> statistic, pValue;  // with --gof
  };
  std::vector<Fit> fits;  // sorted by AIC, the best first
  std::int64_t gofReplicates = 0;
  std::uint64_t seed = 0;
  // The best family's C(p/k, q/k), p, q = 1..k, at (p-1) + k*(q-1): the grid of the
  // empirical copula's picture.
  int k = 0;
  std::vector<double> bestGrid;
};

// Throws InputError (naming the option) for an unknown family, a family named twice,
// --gof without --bb-fit or a replicate count outside 1..2^31 - 1.
void validateBBFitChoice(const BBFitChoice &choice);

// x, y: the report's two columns (finite, n >= 2), named as the report names them (for the
// InputError a constant column gets); k: the picture's grid.
BBFitSection bbFitSection(const BBFitChoice &choice, const std::vector<double> &x,
                          const std::vector<double> &y, const std::string &xName,
                          const std::string &yName, double dataTau, int k, unsigned threads);

}  // namespace depreport
