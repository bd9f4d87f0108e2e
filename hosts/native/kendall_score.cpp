// Inversions by an MSB-first radix partition of the permutation: at the level of bit b the
// values are grouped by their bits above b, and as values form a permutation of 0 .. n - 1 the
// group of prefix g sits exactly at positions g 2^(b+1) .. (g + 1) 2^(b+1) - 1. Within a group,
// every pair whose earlier value has bit b set and later value has it clear is an inversion,
// and each pair of values is counted at the one level where their bits first differ. A level
// is one streaming read and two streaming writes, free of data-dependent branches (merge
// sort's comparisons mispredict on half its steps); the low levels run block by block in the
// cache. Below the top levels the groups are independent: on two threads, each takes the
// groups of one half of the positions through every remaining level.
#include "kendall_score.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <memory>

// libstdc++ built without a thread layer (mingw's win32 thread model) has no std::thread:
// there the count runs on the calling thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define CUMULON_INVERSIONS_ONE_THREAD 1
#else
#include <chrono>
#include <thread>
#endif

namespace cumulon_host {

namespace {

// The lowest levels, run on one block of 2^kBlockBits positions at a time.
constexpr int kBlockBits = 12;

// Below this many values a second thread costs more than it saves.
constexpr std::size_t kTwoThreadsFrom = std::size_t{1} << 18;

// Where a level may stop, every kPollEvery values: on the calling thread the host's poll;
// on the second thread (which may not call the host) the flag the calling thread raises once
// the host has asked to stop.
struct Stops {
  const InterruptPoll *poll = nullptr;
  const std::atomic<bool> *stop = nullptr;
  std::size_t budget = kPollEvery;
  void operator()() const {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Interrupted{};
    if (poll != nullptr) (*poll)();
  }
};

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
                    std::size_t end, int b, Stops &stops) {
  std::size_t &budget = stops.budget;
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
        stops();
        budget = kPollEvery;
      }
    }
  }
  return inversions;
}

}  // namespace

namespace {

// Levels b .. 0 over positions [begin, end), which start at a group of level b: the high
// levels pass by pass, the low ones block by block. src and dst swap at each level, so two
// ranges taken through the same levels never touch each other's positions.
std::uint64_t lowerLevels(std::uint32_t *src, std::uint32_t *dst, std::size_t begin,
                          std::size_t end, int b, Stops &stops) {
  std::uint64_t inversions = 0;
  for (; b >= kBlockBits; b--) {
    inversions += level(src, dst, begin, end, b, stops);
    std::swap(src, dst);
  }
  if (b < 0) return inversions;
  const std::size_t block = std::size_t{1} << (b + 1);
  for (std::size_t bs = begin; bs < end; bs += block) {
    const std::size_t be = std::min(end, bs + block);
    std::uint32_t *s = src, *d = dst;
    for (int c = b; c >= 0; c--) {
      inversions += level(s, d, bs, be, c, stops);
      std::swap(s, d);
    }
  }
  return inversions;
}

}  // namespace

std::uint64_t permutationInversions(std::uint32_t *perm, std::uint32_t *scratch, std::size_t n,
                                    const InterruptPoll &poll, bool twoThreads) {
  if (n < 2) return 0;
  Stops here;
  here.poll = &poll;
  int b = static_cast<int>(std::bit_width(n - 1)) - 1;
#ifndef CUMULON_INVERSIONS_ONE_THREAD
  if (twoThreads && n >= kTwoThreadsFrom) {
    std::uint64_t inversions = 0;
    std::uint32_t *src = perm, *dst = scratch;
    // The top levels here, until a group holds at most a quarter of the values: the halves
    // then split at a group's edge within an eighth of the middle.
    for (; (std::size_t{2} << b) > n / 4; b--) {
      inversions += level(src, dst, 0, n, b, here);
      std::swap(src, dst);
    }
    const std::size_t group = std::size_t{2} << b;
    const std::size_t split = std::min(n, (n / 2 + group / 2) / group * group);
    std::atomic<bool> stop{false}, done{false};
    std::exception_ptr failed;
    std::uint64_t theirs = 0;
    std::thread worker;
    try {
      worker = std::thread([&, src, dst, b] {
        try {
          Stops stops;
          stops.stop = &stop;
          theirs = lowerLevels(src, dst, split, n, b, stops);
        } catch (...) {
          failed = std::current_exception();
        }
        done = true;
      });
    } catch (...) {  // no thread to be had: both halves here
      theirs = lowerLevels(src, dst, split, n, b, here);
      done = true;
    }
    // The worker is joined before anything leaves (a joinable std::thread destroyed would end
    // the process); while it still counts, the host is asked every few milliseconds.
    std::exception_ptr own;
    try {
      inversions += lowerLevels(src, dst, 0, split, b, here);
      while (!done.load()) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } catch (...) {
      own = std::current_exception();
      stop = true;
    }
    if (worker.joinable()) worker.join();
    if (own) std::rethrow_exception(own);
    if (failed) std::rethrow_exception(failed);
    return inversions + theirs;
  }
#else
  (void)twoThreads;
#endif
  return lowerLevels(perm, scratch, 0, n, b, here);
}

std::int64_t kendallScore(std::int32_t *brokenRanks, std::size_t n, std::uint64_t tiedPairs,
                          const InterruptPoll &poll, bool twoThreads) {
  auto scratch = std::unique_ptr<std::uint32_t[]>(new std::uint32_t[n]);
  // The broken ranks are 0 .. n - 1: their bits as unsigned are the same values.
  auto *perm = reinterpret_cast<std::uint32_t *>(brokenRanks);
  const std::uint64_t inversions = permutationInversions(perm, scratch.get(), n, poll, twoThreads);
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  // pairs + tied - 2 inversions lies in [-pairs, pairs]: formed in unsigned arithmetic
  // (wrapping), then read as signed.
  return static_cast<std::int64_t>(pairs + tiedPairs - 2 * inversions);
}

}  // namespace cumulon_host
