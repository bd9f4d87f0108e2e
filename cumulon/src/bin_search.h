// The bin of a coordinate on an axis with shifted edges, by search instead of a scan.
//
// The scan takes the first m with edges[m] - shift >= u (nBins if there is none), every
// comparison made on the shifted edge and false when a NaN takes part. When the shifted edges
// are ascending (each not above the next, none of them NaN) that test is false for every m
// below some index and true from it on, for every u, NaN included (false everywhere); the
// first true index is then found by bisection, or by a guess from the spacing of the edges
// checked against the edges themselves, and it is the scan's index exactly.
#pragma once

#include <cstddef>
#include <span>

namespace cumulon_core {

// True when edges[m] - shift <= edges[m + 1] - shift for every m, each side formed in double
// arithmetic exactly as the scan forms it (so a NaN edge, shift or difference makes it
// false). One pass over the edges; an axis of one edge is ascending unless it is NaN.
bool shiftedEdgesAscending(std::span<const double> edges, double shift);

// For an axis whose shifted edges are ascending: the index the scan stops at, for any u.
class SortedAxis {
 public:
  SortedAxis(std::span<const double> edges, double shift);

  // Inline: the histogram makes two of these calls per point, and compiled into its loop the
  // two searches (and the next point's) overlap instead of waiting on one another.
  std::size_t firstEdgeAtOrAbove(double u) const {
    const std::size_t nBins = edges_.size();
    if (binsPerUnit_ == 0.0) return bisect(0, nBins, u);
    // The guess is one above the whole part of u's position among evenly spread edges (the
    // scan's index there, unless u sits exactly on an edge, where it is one too high). It is
    // converted only when the position is a number inside the range, so no conversion can
    // overflow; a NaN u, or one outside the edges, goes to an end of the range and is checked
    // there like any guess.
    const double position = (u - low_) * binsPerUnit_;
    std::size_t guess = nBins;  // also for a NaN position
    if (position < lastWhole_) guess = position > 0.0 ? static_cast<std::size_t>(position) + 1 : 0;
    // The scan's index is the one where the test turns true: check the guess against the
    // actual edges, and bisect only on the side where it is wrong.
    if (guess == nBins || atOrAbove(guess, u)) {
      if (guess == 0 || !atOrAbove(guess - 1, u)) return guess;
      return bisect(0, guess - 1, u);
    }
    return bisect(guess + 1, nBins, u);
  }

 private:
  bool atOrAbove(std::size_t m, double u) const { return edges_[m] - shift_ >= u; }
  // The first m in [lo, hi) at or above u, or hi: bisection over the ascending range.
  std::size_t bisect(std::size_t lo, std::size_t hi, double u) const;

  std::span<const double> edges_;
  double shift_;
  double low_;          // the lowest shifted edge
  double binsPerUnit_;  // (nBins - 1) / (highest - lowest shifted edge), or 0: no guessing
  double lastWhole_;    // nBins - 1: a position at or above it guesses nBins
};

// The scan itself, for axes whose edges are not ascending, and as the tests' reference.
std::size_t scanFirstEdgeAtOrAbove(std::span<const double> edges, double shift, double u);

}  // namespace cumulon_core
