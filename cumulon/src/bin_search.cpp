/*
 * Finds the first shifted edge at or above a coordinate, by linear scan or by bisection. Bisection
 * needs ascending edges, so shiftedEdgesAscending must hold before a SortedAxis is used; the scan
 * takes any order.
 */
#include "bin_search.h"

#include <cmath>

namespace cumulon_core {

bool shiftedEdgesAscending(std::span<const double> edges, double shift) {
  if (edges.empty()) return true;
  double previous = edges[0] - shift;
  if (std::isnan(previous)) return false;
  for (std::size_t m = 1; m < edges.size(); ++m) {
    const double current = edges[m] - shift;
    // Negated so that a NaN edge fails too.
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
    : edges_(edges),
      shift_(shift),
      low_(0.0),
      binsPerUnit_(0.0),
      lastWhole_(static_cast<double>(edges.size()) - 1.0) {
  if (edges.size() < 2) return;
  low_ = edges.front() - shift;
  const double span = (edges.back() - shift) - low_;
  // Unshifted edges 0, 2, 4 give 2 / 4 = 0.5; equal finite edges give an infinity, rejected below.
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
    // With len 5 the probe is at lo + 2: either outcome leaves 2 candidates, and a probe that
    // qualified is still returned if none before it does.
    lo = below ? lo + half + 1 : lo;
    len = below ? len - half - 1 : half;
  }
  return lo;
}

}  // namespace cumulon_core
