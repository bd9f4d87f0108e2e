#include "kendall_merge.h"

#include <cstddef>

namespace cumulon_core {
namespace {

// Runs of this many values are sorted by insertion before the merges begin.
constexpr std::size_t kRun = 16;

// Sorts v[0..len) ascending by insertion and returns the number of pairs j < i (positions
// within the run) with v[j] < v[i]. An element moves left past every earlier element that is
// not below it, so its final position is the number of earlier elements below it.
std::int64_t sortRun(std::int32_t *v, std::size_t len) {
  std::int64_t ascending = 0;
  for (std::size_t i = 1; i < len; ++i) {
    const std::int32_t x = v[i];
    std::size_t p = i;
    while (p > 0 && v[p - 1] >= x) {
      v[p] = v[p - 1];
      --p;
    }
    v[p] = x;
    ascending += static_cast<std::int64_t>(p);
  }
  return ascending;
}

// Merges the ascending runs a[lo..mid) and a[mid..hi) into out[lo..hi) and returns the number
// of pairs (left element, right element) with left < right strictly: each right element,
// when it is placed, is above exactly the left elements placed before it, since a left
// element equal to it is placed after it. Branch-free, for the data decide the direction.
std::int64_t mergeRuns(const std::int32_t *a, std::int32_t *out, std::size_t lo, std::size_t mid,
                       std::size_t hi) {
  std::size_t i = lo;
  std::size_t j = mid;
  std::size_t k = lo;
  std::int64_t ascending = 0;
  while (i < mid && j < hi) {
    const std::int32_t left = a[i];
    const std::int32_t right = a[j];
    const bool takeLeft = left < right;
    out[k++] = takeLeft ? left : right;
    ascending += takeLeft ? 0 : static_cast<std::int64_t>(i - lo);
    i += takeLeft ? 1 : 0;
    j += takeLeft ? 0 : 1;
  }
  while (i < mid) out[k++] = a[i++];
  ascending += static_cast<std::int64_t>(hi - j) * static_cast<std::int64_t>(mid - lo);
  while (j < hi) out[k++] = a[j++];
  return ascending;
}

// The score from the number of ascending pairs: S = ascending - (all - ascending), with
// all = n (n - 1) / 2 below 2^62 for every 32-bit n.
std::int64_t scoreFrom(std::int64_t ascending, std::size_t n) {
  const auto n64 = static_cast<std::int64_t>(n);
  const std::int64_t all = n64 * (n64 - 1) / 2;
  return ascending - (all - ascending);
}

}  // namespace

bool kendallScoreByMerge(std::span<const std::int32_t> ranks, const Allocator &allocator,
                         std::int64_t &score) {
  const std::size_t n = ranks.size();
  if (n < 2) {
    score = 0;
    return true;
  }
  Scratch<std::int32_t> first(allocator, n);
  if (!first) return false;
  Scratch<std::int32_t> second(allocator, n);
  if (!second) return false;
  std::int32_t *a = first.elements().data();
  std::int32_t *b = second.elements().data();
  for (std::size_t i = 0; i < n; ++i) a[i] = ranks[i];

  std::int64_t ascending = 0;
  for (std::size_t lo = 0; lo < n; lo += kRun)
    ascending += sortRun(a + lo, n - lo < kRun ? n - lo : kRun);
  for (std::size_t width = kRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = n - lo < width ? n : lo + width;
      const std::size_t hi = n - lo < 2 * width ? n : lo + 2 * width;
      ascending += mergeRuns(a, b, lo, mid, hi);
    }
    std::int32_t *swap = a;
    a = b;
    b = swap;
  }
  score = scoreFrom(ascending, n);
  return true;
}

std::int64_t kendallScoreByPairs(std::span<const std::int32_t> ranks) {
  const std::size_t n = ranks.size();
  const std::int32_t *r = ranks.data();
  std::int64_t ascending = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const std::int32_t x = r[i];
    // At most i < 2^31 pairs per i: a 32-bit count cannot overflow.
    std::uint32_t below = 0;
    for (std::size_t j = 0; j < i; ++j) below += r[j] < x ? 1u : 0u;
    ascending += below;
  }
  return scoreFrom(ascending, n);
}

std::int64_t kendallScore(std::span<const std::int32_t> ranks, const Allocator &allocator) {
  std::int64_t score = 0;
  if (kendallScoreByMerge(ranks, allocator, score)) return score;
  return kendallScoreByPairs(ranks);
}

}  // namespace cumulon_core
