// The rank layout and tie counts of rank_layout.h. Each column is sorted once, as 64-bit
// words holding a value's order key above and its row below, by an LSD radix sort on the key
// bits only (8 bytes a row: on the machines this runs on, a sort's time goes to moving
// memory); values the truncated key cannot tell apart are put right afterwards from their
// full keys. A large column of few distinct values is instead counted into place (see
// fewValues). The layout is then dealt from y's order into x's groups. The two columns'
// sorts are independent and may run on two threads.
#include "rank_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// libstdc++ built without a thread layer (mingw's win32 thread model) has no std::thread:
// there the two sorts run one after the other.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define CUMULON_LAYOUT_ONE_THREAD 1
#else
#include <exception>
#include <thread>
#endif

namespace cumulon_host {

namespace {

// Unsigned order of the result is the numeric order of v, -0.0 and +0.0 one key. (A NaN
// falls beyond the infinity of its sign: defined, if meaningless.)
std::uint64_t orderedBits(double v) {
  std::uint64_t bits = 0;
  if (v != 0.0) std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

template <class T>
std::unique_ptr<T[]> buffer(std::size_t n) {
  return std::unique_ptr<T[]>(new T[n]);  // not value-initialised: every element is written
}

// Sorts a[0..n) by bits from..63 of each word, stably, with tmp as scratch of n; the result
// ends in a. LSD radix on 11-bit digits, the histograms of all digits counted in one read; a
// digit every word shares is skipped (data confined to few bit patterns takes fewer passes).
// Below kRadixFrom words a stable comparison sort beats the passes' fixed cost.
constexpr std::size_t kRadixFrom = 256;

void sortWords(std::uint64_t *a, std::uint64_t *tmp, std::size_t n, int from) {
  if (n < kRadixFrom) {
    std::stable_sort(a, a + n,
                     [from](std::uint64_t p, std::uint64_t q) { return (p >> from) < (q >> from); });
    return;
  }
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  const int digits = (64 - from + kBits - 1) / kBits;  // at most 6
  auto count = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(digits) * kBuckets);
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t k = a[i] >> from;
    for (int d = 0; d < digits; d++) count[d * kBuckets + ((k >> (d * kBits)) & (kBuckets - 1))]++;
  }
  std::uint64_t *src = a, *to = tmp;
  for (int d = 0; d < digits; d++) {
    std::uint32_t *c = count.get() + d * kBuckets;
    if (std::find(c, c + kBuckets, static_cast<std::uint32_t>(n)) != c + kBuckets) continue;
    std::uint32_t at = 0;  // n < 2^31: the offsets fit
    for (std::size_t b = 0; b < kBuckets; b++) at += std::exchange(c[b], at);
    const int shift = from + d * kBits;
    for (std::size_t i = 0; i < n; i++) {
      const std::uint64_t w = src[i];
      to[c[(w >> shift) & (kBuckets - 1)]++] = w;
    }
    std::swap(src, to);
  }
  if (src != a) std::copy(src, src + n, a);
}

// Two 64-bit words, low first: the cubic tie sums (below 2^95 for n < 2^31).
struct Wide {
  std::uint64_t lo = 0, hi = 0;
  void add(std::uint64_t v) {
    lo += v;
    hi += lo < v ? 1 : 0;
  }
  // this += a * b, the product formed exactly from 32-bit halves.
  void addProduct(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    add((mid << 32) | (p00 & 0xffffffffu));
    hi += p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  }
};

// One column's groups, counted exactly.
struct GroupSums {
  std::uint64_t pairs = 0, t1 = 0;
  std::size_t groups = 0;
  Wide t2, t5;
  void add(std::uint64_t t) {
    const std::uint64_t tt = t * (t - 1);  // t < 2^31: below 2^62
    pairs += tt / 2;
    groups++;
    t1 += tt;
    if (t >= 2) {
      t2.addProduct(tt, t - 2);
      t5.addProduct(tt, 2 * t + 5);
    }
  }
};

// One column sorted: words[k] holds, below rowBits, the row at sorted position k (rows
// ascending among equal values); start[g] is the first position of group g (start[groups]
// = n).
struct Column {
  std::unique_ptr<std::uint64_t[]> words;
  std::unique_ptr<std::uint32_t[]> start;
  std::unique_ptr<std::uint32_t[]> group;  // each row's 0-based group, when already known
  GroupSums sums;
  std::uint32_t row(std::size_t k, std::uint64_t mask) const {
    return static_cast<std::uint32_t>(words[k] & mask);
  }
  // The rows in sorted order for a column that has only its groups (fewValues), ascending
  // within a group as the radix sort leaves them.
  void sortedFromGroups(std::size_t n) {
    if (words) return;
    words = buffer<std::uint64_t>(n);
    std::vector<std::uint32_t> at(start.get(), start.get() + sums.groups);
    for (std::size_t i = 0; i < n; i++) words[at[group[i]]++] = i;
  }
  // Each row's group. (Where the sort had to find it, only one column's is ever asked for:
  // each costs a pass of scattered writes, a fair part of the whole on a large sample.)
  std::unique_ptr<std::uint32_t[]> takeGroups(std::size_t n, std::uint64_t mask) {
    if (group) return std::move(group);
    auto g = buffer<std::uint32_t>(n);
    for (std::size_t j = 0; j < sums.groups; j++)
      for (std::size_t k = start[j]; k < start[j + 1]; k++)
        g[row(k, mask)] = static_cast<std::uint32_t>(j);
    return g;
  }
};

// A large column of few distinct values (ties, the common case of rounded data) is sorted
// without comparing or moving keys at all: each value found in a small hash table, the few
// distinct values ranked, and the rows counted into place. Every pass reads or writes in row
// order but the last, whose writes go to at most kFewMost places. Not tried below kFewFrom
// rows, where the sort is quick anyway; abandoned as soon as a value beyond the kFewMost-th
// distinct one turns up.
constexpr std::size_t kFewFrom = std::size_t{1} << 15, kFewMost = std::size_t{1} << 12;

bool fewValues(const double *v, std::size_t n, std::int32_t *centred, Column &c) {
  if (n < kFewFrom) return false;
  constexpr int kSlotBits = 14;  // four slots a value: short probes
  constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  auto slotKey = std::make_unique<std::uint64_t[]>(kSlots);
  auto slotId = std::make_unique<std::uint32_t[]>(kSlots);  // id + 1; 0 is an empty slot
  auto keys = std::make_unique<std::uint64_t[]>(kFewMost);
  std::uint32_t distinct = 0;
  auto ids = buffer<std::uint32_t>(n);
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t k = orderedBits(v[i]);
    std::size_t h = static_cast<std::size_t>((k * 0x9e3779b97f4a7c15u) >> (64 - kSlotBits));
    while (slotId[h] != 0 && slotKey[h] != k) h = (h + 1) & (kSlots - 1);
    if (slotId[h] == 0) {
      if (distinct == kFewMost) return false;
      keys[distinct] = k;
      slotKey[h] = k;
      slotId[h] = ++distinct;
    }
    ids[i] = slotId[h] - 1;
  }
  // The distinct values in order: rankOf[id] is the group of the value with that id.
  std::vector<std::uint32_t> byKey(distinct), rankOf(distinct);
  for (std::uint32_t j = 0; j < distinct; j++) byKey[j] = j;
  std::sort(byKey.begin(), byKey.end(),
            [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  for (std::uint32_t j = 0; j < distinct; j++) rankOf[byKey[j]] = j;
  std::vector<std::uint32_t> sizes(distinct, 0);
  for (std::size_t i = 0; i < n; i++) sizes[ids[i] = rankOf[ids[i]]]++;
  c.start = buffer<std::uint32_t>(static_cast<std::size_t>(distinct) + 1);
  std::uint32_t at = 0;
  for (std::uint32_t g = 0; g < distinct; g++) {
    c.start[g] = at;
    at += sizes[g];
    c.sums.add(sizes[g]);
  }
  c.start[distinct] = at;
  const auto n64 = static_cast<std::int64_t>(n);
  if (centred != nullptr)  // s + e + 1 - n for the group at positions s..e
    for (std::size_t i = 0; i < n; i++)
      centred[i] = static_cast<std::int32_t>(
          static_cast<std::int64_t>(c.start[ids[i]]) + c.start[ids[i] + 1] - n64);
  c.group = std::move(ids);  // the sorted order (words) is made only if it is needed
  return true;
}

// Sorts v into c and walks its groups; the centred doubled mid-rank of each row into
// centred when not null.
void sortColumn(const double *v, std::size_t n, int rowBits, std::int32_t *centred,
                Column &c) {
  if (fewValues(v, n, centred, c)) return;
  const std::uint64_t mask = (std::uint64_t{1} << rowBits) - 1;  // rowBits <= 31
  c.words = buffer<std::uint64_t>(n);
  std::uint64_t *w = c.words.get();
  for (std::size_t i = 0; i < n; i++) w[i] = (orderedBits(v[i]) & ~mask) | i;
  {
    auto tmp = buffer<std::uint64_t>(n);
    sortWords(w, tmp.get(), n, rowBits);
  }
  c.start = buffer<std::uint32_t>(n + 1);
  const auto keyAt = [&](std::size_t k) { return orderedBits(v[w[k] & mask]); };
  const auto n64 = static_cast<std::int64_t>(n);
  std::size_t g = 0;
  const auto close = [&](std::size_t s, std::size_t e) {  // group at positions s..e-1
    c.start[g] = static_cast<std::uint32_t>(s);
    // s + e - n lies in (-n, n): 32 bits hold it.
    const auto mid = static_cast<std::int32_t>(static_cast<std::int64_t>(s + e) - n64);
    if (centred != nullptr)
      for (std::size_t k = s; k < e; k++) centred[c.row(k, mask)] = mid;
    c.sums.add(e - s);
    g++;
  };
  for (std::size_t s = 0; s < n;) {
    // A run of equal truncated keys; within it the full keys decide. Rows that differ only
    // in the truncated bits are few for continuous data, and a run of genuinely equal
    // values (ties) is one group as it stands.
    std::size_t e = s + 1;
    while (e < n && (w[e] >> rowBits) == (w[s] >> rowBits)) e++;
    if (e - s > 1) {
      const std::uint64_t first = keyAt(s);
      bool equal = true;
      for (std::size_t k = s + 1; k < e && equal; k++) equal = keyAt(k) == first;
      if (!equal) {
        std::sort(w + s, w + e, [&](std::uint64_t p, std::uint64_t q) {
          const std::uint64_t kp = orderedBits(v[p & mask]), kq = orderedBits(v[q & mask]);
          return kp != kq ? kp < kq : (p & mask) < (q & mask);
        });
        std::size_t gs = s;
        for (std::size_t k = s + 1; k < e; k++)
          if (keyAt(k) != keyAt(k - 1)) {
            close(gs, k);
            gs = k;
          }
        close(gs, e);
        s = e;
        continue;
      }
    }
    close(s, e);
    s = e;
  }
  c.start[g] = static_cast<std::uint32_t>(n);
}

// Sorts both columns, the y column on a second thread if asked and possible.
void sortColumns(const double *x, const double *y, std::size_t n, int rowBits, bool twoThreads,
                 std::int32_t *centredX, std::int32_t *centredY, Column &cx, Column &cy) {
#ifndef CUMULON_LAYOUT_ONE_THREAD
  if (twoThreads) {
    std::exception_ptr failed;
    std::thread worker;
    try {
      worker = std::thread([&] {
        try {
          sortColumn(y, n, rowBits, centredY, cy);
        } catch (...) {
          failed = std::current_exception();
        }
      });
    } catch (...) {  // no thread to be had: both here
      sortColumn(y, n, rowBits, centredY, cy);
    }
    // The worker is joined before anything leaves: a joinable std::thread destroyed while
    // this thread's own sort throws would end the process.
    std::exception_ptr own;
    try {
      sortColumn(x, n, rowBits, centredX, cx);
    } catch (...) {
      own = std::current_exception();
    }
    if (worker.joinable()) worker.join();
    if (own) std::rethrow_exception(own);
    if (failed) std::rethrow_exception(failed);
    return;
  }
#else
  (void)twoThreads;
#endif
  sortColumn(y, n, rowBits, centredY, cy);
  sortColumn(x, n, rowBits, centredX, cx);
}

// The most cells (x group, y group) counted into place directly.
constexpr std::size_t kCompositeMost = std::size_t{1} << 20;

// The rows below which a second thread costs more than it saves.
constexpr std::size_t kThreadsFrom = std::size_t{1} << 15;

}  // namespace

struct LayoutOut {
  std::int32_t *layoutRanks = nullptr;
  std::uint32_t *byFirst = nullptr;
  std::int32_t *brokenRanks = nullptr;
  std::uint32_t *bySecond = nullptr;
  std::int32_t *centredX = nullptr;
  std::int32_t *centredY = nullptr;
};

// The whole computation; throws std::bad_alloc when its scratch cannot be had.
void rankLayout(const double *x, const double *y, std::size_t n, bool twoThreads,
                const LayoutOut &out, std::uint64_t *counts) {
  std::fill(counts, counts + CUMULON_RANK_COUNTS, std::uint64_t{0});
  if (n == 0) return;
  const auto rowBits = static_cast<int>(std::bit_width(n - 1));  // n <= 2^31 - 1: at most 31
  const std::uint64_t mask = (std::uint64_t{1} << rowBits) - 1;
  Column cx, cy;
  sortColumns(x, y, n, rowBits, twoThreads && n >= kThreadsFrom, out.centredX, out.centredY,
              cx, cy);
  const GroupSums &sx = cx.sums, &sy = cy.sums;

  std::unique_ptr<std::int32_t[]> ownRanks, ownBroken;
  std::unique_ptr<std::uint32_t[]> ownByFirst;
  std::int32_t *ranks = out.layoutRanks;
  if (ranks == nullptr) ranks = (ownRanks = buffer<std::int32_t>(n)).get();
  std::uint32_t *byFirst = out.byFirst;
  if (byFirst == nullptr && out.bySecond != nullptr)
    byFirst = (ownByFirst = buffer<std::uint32_t>(n)).get();
  if (sx.groups == n) {
    // No ties in x: x's order is the layout.
    const auto gy = cy.takeGroups(n, mask);
    for (std::size_t k = 0; k < n; k++) {
      const std::uint32_t row = cx.row(k, mask);
      ranks[k] = static_cast<std::int32_t>(gy[row] + 1);
      if (byFirst != nullptr) byFirst[k] = row;
    }
  } else if (cx.group && cy.group && sx.groups * sy.groups <= kCompositeMost) {
    // Both columns of few values: the rows counted straight into place by (x's group, y's
    // group reversed), in row order, so rows equal in both keep ascending row order.
    const std::uint32_t *gx = cx.group.get(), *gy = cy.group.get();
    const std::size_t gys = sy.groups;
    std::vector<std::uint32_t> place(sx.groups * gys, 0);
    for (std::size_t i = 0; i < n; i++) place[gx[i] * gys + (gys - 1 - gy[i])]++;
    std::uint64_t both = 0;
    std::uint32_t at = 0;
    for (std::uint32_t &p : place) {
      const std::uint64_t t = p;
      both += t * (t - 1) / 2;
      at += std::exchange(p, at);
    }
    for (std::size_t i = 0; i < n; i++) {
      const std::uint32_t pos = place[gx[i] * gys + (gys - 1 - gy[i])]++;
      ranks[pos] = static_cast<std::int32_t>(gy[i] + 1);
      if (byFirst != nullptr) byFirst[pos] = static_cast<std::uint32_t>(i);
    }
    counts[CUMULON_TIED_BOTH] = both;
  } else {
    // y's groups from the largest down, each group's rows in ascending row order, dealt into
    // the places of their x groups: within an x group the rows then follow y descending, and
    // rows equal in both keep ascending row order.
    cy.sortedFromGroups(n);
    const auto gx = cx.takeGroups(n, mask);
    auto cursor = buffer<std::uint32_t>(sx.groups);
    std::copy(cx.start.get(), cx.start.get() + sx.groups, cursor.get());
    for (std::size_t g = sy.groups; g-- > 0;) {
      const auto rank = static_cast<std::int32_t>(g + 1);
      for (std::size_t k = cy.start[g]; k < cy.start[g + 1]; k++) {
        const std::uint32_t row = cy.row(k, mask);
        const std::uint32_t pos = cursor[gx[row]]++;
        ranks[pos] = rank;
        if (byFirst != nullptr) byFirst[pos] = row;
      }
    }
    // Pairs tied in both: runs of equal y rank within each x group.
    std::uint64_t both = 0;
    for (std::size_t g = 0; g < sx.groups; g++) {
      const std::size_t end = cx.start[g + 1];
      for (std::size_t s = cx.start[g]; s < end;) {
        std::size_t e = s + 1;
        while (e < end && ranks[e] == ranks[s]) e++;
        const std::uint64_t t = e - s;
        both += t * (t - 1) / 2;
        s = e;
      }
    }
    counts[CUMULON_TIED_BOTH] = both;
  }

  // y's ranks with ties broken against the layout: among equal y, the later position ranks
  // lower (positions taken from the last, each group's ranks handed out from its first).
  if (out.brokenRanks != nullptr || out.bySecond != nullptr) {
    std::int32_t *broken = out.brokenRanks;
    if (broken == nullptr) broken = (ownBroken = buffer<std::int32_t>(n)).get();
    std::uint32_t *cursor = cy.start.get();  // consumed: not needed after this
    for (std::size_t p = n; p-- > 0;) {
      const std::uint32_t r = cursor[ranks[p] - 1]++;
      broken[p] = static_cast<std::int32_t>(r);
      if (out.bySecond != nullptr) out.bySecond[r] = byFirst[p];
    }
  }

  counts[CUMULON_TIED_X] = sx.pairs;
  counts[CUMULON_TIED_Y] = sy.pairs;
  counts[CUMULON_DISTINCT_X] = sx.groups;
  counts[CUMULON_DISTINCT_Y] = sy.groups;
  counts[CUMULON_T1_X] = sx.t1;
  counts[CUMULON_T1_Y] = sy.t1;
  counts[CUMULON_T2_X_LO] = sx.t2.lo;
  counts[CUMULON_T2_X_HI] = sx.t2.hi;
  counts[CUMULON_T2_Y_LO] = sy.t2.lo;
  counts[CUMULON_T2_Y_HI] = sy.t2.hi;
  counts[CUMULON_T5_X_LO] = sx.t5.lo;
  counts[CUMULON_T5_X_HI] = sx.t5.hi;
  counts[CUMULON_T5_Y_LO] = sy.t5.lo;
  counts[CUMULON_T5_Y_HI] = sy.t5.hi;
}

}  // namespace cumulon_host

extern "C" CUMULON_HOST_API int cumulon_rank_layout(const double *x, const double *y, int32_t n,
                                                    int32_t threads, int32_t *layout_ranks,
                                                    uint32_t *by_first, int32_t *broken_ranks,
                                                    uint32_t *by_second, int32_t *centred_x,
                                                    int32_t *centred_y, uint64_t *counts) {
  if (counts == nullptr) return CUMULON_LAYOUT_BAD_ARGUMENT;
  std::fill(counts, counts + CUMULON_RANK_COUNTS, std::uint64_t{0});
  if (n < 0 || (n > 0 && (x == nullptr || y == nullptr))) return CUMULON_LAYOUT_BAD_ARGUMENT;
  const cumulon_host::LayoutOut out{layout_ranks, by_first,  broken_ranks,
                                    by_second,    centred_x, centred_y};
  try {
    cumulon_host::rankLayout(x, y, static_cast<std::size_t>(n), threads == 2, out, counts);
  } catch (...) {  // std::bad_alloc, or a thread's failure: nothing reaches the host
    std::fill(counts, counts + CUMULON_RANK_COUNTS, std::uint64_t{0});
    return CUMULON_LAYOUT_NO_MEMORY;
  }
  return CUMULON_LAYOUT_OK;
}

extern "C" CUMULON_HOST_API double cumulon_count_double(const uint64_t *counts, int32_t lo) {
  if (counts == nullptr || lo < 0 || lo >= CUMULON_RANK_COUNTS - 1) return 0.0;
  const std::uint64_t low = counts[lo], high = counts[lo + 1];
  if (high == 0) return static_cast<double>(low);
  // The top 64 bits, with every bit below them folded into the last one (a double keeps 53,
  // so that bit only breaks a tie the right way): one rounding, to the nearest.
  const auto shift = static_cast<int>(std::bit_width(high));  // 1..64
  std::uint64_t top = shift == 64 ? high : (high << (64 - shift)) | (low >> shift);
  if (shift < 64 && (low & ((std::uint64_t{1} << shift) - 1)) != 0) top |= 1;
  if (shift == 64 && low != 0) top |= 1;
  return std::ldexp(static_cast<double>(top), shift);
}
