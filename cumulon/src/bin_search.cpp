#include "bin_search.h"

#include <cmath>

namespace cumulon_core {

bool shiftedEdgesAscending(std::span<const double> edges, double shift) {
  if (edges.empty()) return true;
  double previous = edges[0] - shift;
  if (std::isnan(previous)) return false;
  for (std::size_t m = 1; m < edges.size(); ++m) {
    const double current = edges[m] - shift;
    if (!(previous <= current)) return false;
    previous = current;
  }
  return true;
}

std::size_t scanFirstEdgeAtOrAbove(std::span<const double> edges, double shift, double u) {
  std::size_t m = 0;
  while (m < edges.size() && !(edges[m] - shift >= u)) ++m;
  return m;
}

SortedAxis::SortedAxis(std::span<const double> edges, double shift)
    : edges_(edges), shift_(shift), low_(0.0), binsPerUnit_(0.0) {
  if (edges.size() < 2) return;
  low_ = edges.front() - shift;
  const double span = (edges.back() - shift) - low_;
  const double perUnit = static_cast<double>(edges.size() - 1) / span;
  // Only a finite, positive density of edges gives guesses; anything else bisects.
  if (std::isfinite(low_) && std::isfinite(perUnit) && perUnit > 0.0) binsPerUnit_ = perUnit;
}

std::size_t SortedAxis::bisect(std::size_t lo, std::size_t hi, double u) const {
  // Branch-free: the outcome of each comparison only selects the next range.
  std::size_t len = hi - lo;
  while (len > 0) {
    const std::size_t half = len / 2;
    const bool below = !atOrAbove(lo + half, u);
    lo = below ? lo + half + 1 : lo;
    len = below ? len - half - 1 : half;
  }
  return lo;
}

std::size_t SortedAxis::firstEdgeAtOrAbove(double u) const {
  const std::size_t nBins = edges_.size();
  if (binsPerUnit_ == 0.0) return bisect(0, nBins, u);
  // The guess is an index rounded up from the position of u among evenly spread edges. It is
  // formed only when it is a number in range, so no conversion can overflow; a NaN u, or one
  // outside the edges, goes to an end of the range and is checked there like any guess.
  const double position = std::ceil((u - low_) * binsPerUnit_);
  std::size_t guess;
  if (!(position > 0.0))  // also NaN
    guess = std::isnan(position) ? nBins : 0;
  else if (position >= static_cast<double>(nBins))
    guess = nBins;
  else
    guess = static_cast<std::size_t>(position);
  // The scan's index is the one where the test turns true: check the guess against the
  // actual edges, and bisect only on the side where it is wrong.
  const bool guessHolds = guess == nBins || atOrAbove(guess, u);
  if (guessHolds) {
    if (guess == 0 || !atOrAbove(guess - 1, u)) return guess;
    return bisect(0, guess - 1, u);
  }
  return bisect(guess + 1, nBins, u);
}

}  // namespace cumulon_core
