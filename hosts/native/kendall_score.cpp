// Inversions by an MSB-first radix partition of the permutation: at the level of bit b the
// values are grouped by their bits above b, and as values form a permutation of 0 .. n - 1 the
// group of prefix g sits exactly at positions g 2^(b+1) .. (g + 1) 2^(b+1) - 1. Within a group,
// every pair whose earlier value has bit b set and later value has it clear is an inversion,
// and each pair of values is counted at the one level where their bits first differ. A level
// is one streaming read and two streaming writes, free of data-dependent branches (merge
// sort's comparisons mispredict on half its steps); the low levels run block by block in the
// cache.
#include "kendall_score.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace cumulon_host {

namespace {

// The lowest levels, run on one block of 2^kBlockBits positions at a time.
constexpr int kBlockBits = 12;

struct GroupState {
  std::size_t zero, one;   // where the next value with bit b clear / set goes
  std::uint64_t ones = 0;  // values with bit b set seen so far in the group
};

inline std::uint64_t partition(const std::uint32_t *src, std::uint32_t *dst, std::size_t from,
                               std::size_t to, int b, GroupState &g) {
  std::uint64_t inversions = 0;
  std::size_t zero = g.zero, one = g.one;
  std::uint64_t ones = g.ones;
  for (std::size_t i = from; i < to; i++) {
    const std::uint32_t v = src[i];
    const std::uint32_t bit = (v >> b) & 1u;
    inversions += ones & (std::uint64_t{bit} - 1);  // a clear bit: every set one before it
    ones += bit;
    dst[bit != 0 ? one : zero] = v;
    one += bit;
    zero += 1 - bit;
  }
  g.zero = zero;
  g.one = one;
  g.ones = ones;
  return inversions;
}

// One level over positions [begin, end) (a whole number of groups of 2^(b+1), but for the
// last), polling as the elements go by.
std::uint64_t level(const std::uint32_t *src, std::uint32_t *dst, std::size_t begin,
                    std::size_t end, int b, std::size_t &budget, const InterruptPoll &poll) {
  const std::size_t group = std::size_t{2} << b, half = std::size_t{1} << b;
  std::uint64_t inversions = 0;
  for (std::size_t gs = begin; gs < end; gs += group) {
    const std::size_t ge = std::min(end, gs + group);
    GroupState g{gs, gs + std::min(half, ge - gs)};
    for (std::size_t i = gs; i < ge;) {
      const std::size_t stop = std::min(ge, i + budget);
      inversions += partition(src, dst, i, stop, b, g);
      budget -= stop - i;
      i = stop;
      if (budget == 0) {
        poll();
        budget = kPollEvery;
      }
    }
  }
  return inversions;
}

}  // namespace

std::uint64_t permutationInversions(std::uint32_t *perm, std::uint32_t *scratch, std::size_t n,
                                    const InterruptPoll &poll) {
  if (n < 2) return 0;
  const int levels = static_cast<int>(std::bit_width(n - 1));
  std::uint64_t inversions = 0;
  std::size_t budget = kPollEvery;
  std::uint32_t *src = perm, *dst = scratch;
  int b = levels - 1;
  for (; b >= kBlockBits; b--) {
    inversions += level(src, dst, 0, n, b, budget, poll);
    std::swap(src, dst);
  }
  if (b < 0) return inversions;
  const std::size_t block = std::size_t{1} << (b + 1);
  for (std::size_t bs = 0; bs < n; bs += block) {
    const std::size_t be = std::min(n, bs + block);
    std::uint32_t *s = src, *d = dst;
    for (int c = b; c >= 0; c--) {
      inversions += level(s, d, bs, be, c, budget, poll);
      std::swap(s, d);
    }
  }
  return inversions;
}

std::int64_t kendallScore(std::int32_t *brokenRanks, std::size_t n, std::uint64_t tiedPairs,
                          const InterruptPoll &poll) {
  auto scratch = std::unique_ptr<std::uint32_t[]>(new std::uint32_t[n]);
  // The broken ranks are 0 .. n - 1: their bits as unsigned are the same values.
  auto *perm = reinterpret_cast<std::uint32_t *>(brokenRanks);
  const std::uint64_t inversions = permutationInversions(perm, scratch.get(), n, poll);
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  // pairs + tied - 2 inversions lies in [-pairs, pairs]: formed in unsigned arithmetic
  // (wrapping), then read as signed.
  return static_cast<std::int64_t>(pairs + tiedPairs - 2 * inversions);
}

}  // namespace cumulon_host
