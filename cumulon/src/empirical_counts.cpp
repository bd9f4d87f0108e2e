#include "empirical_counts.h"

#include <cstddef>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define COUNTS_X86 1
#include <immintrin.h>
#endif

#include "console.h"

namespace cumulon_core {
namespace {

// The plain walk, resumed from the state (i, k) that a faster form reached: k is the first
// grid point without a count, i the sample value being compared. Stopping once k = nGrid is
// the same as the step "if k = nGrid, stop": nothing is left to write.
void walkFrom(const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
              std::int32_t *counts, std::size_t i, std::size_t k) {
  for (; i < nSample && k < nGrid; ++i) {
    // Strictly greater: a sample value equal to a grid point counts toward it. A NaN on
    // either side compares false and leaves k where it is.
    while (k < nGrid && sample[i] > grid[k]) {
      counts[k] = static_cast<std::int32_t>(i);  // i < nSample, which is an int32
      ++k;
    }
  }
}

#if defined(COUNTS_X86)

// Several steps at once. From (i, k), the next steps of the walk stay inside the W-by-W
// window of comparisons sample[i + j] > grid[k + l] until they leave it at the bottom (the
// W samples are done) or at the right (the W grid points are). Row j of the window is a
// bit mask m_j over l; the walk enters row j at column a_j and leaves it at the first clear
// bit at or after a_j. With p_j = 2^a_j (and a sentinel bit W, never set in m_j, marking the
// right edge), that first clear bit is p_{j+1} = (m_j + p_j) & ~m_j: the carry runs through
// the set bits from a_j up and stops at the first clear one. Grid points a_j .. a_{j+1} - 1
// got their counts from sample i + j; one masked store writes exactly the grid points the
// walk passed (a_W of them), each with the sample index the plain walk writes there. Only
// the comparisons are vector operations; the masks are exact, so the walk is the plain one,
// NaN included (an ordered comparison is false with a NaN, as in the plain walk).
//
// Windows stay inside both vectors; the plain walk finishes the last few steps.

// On AVX-512 the window is 8 samples by 8 grid points, one vector of each. A wider window
// passes more grid points per window only where the grid is denser than the sample; on even
// data it compares twice as many pairs for barely more steps, and the compares are what a
// window costs.
constexpr unsigned kWindow512 = 8;

struct WalkState {
  std::size_t i;  // the sample being compared
  std::size_t k;  // the first grid point without a count
};

// Each lane's right-hand neighbour (lane 7 gets lane 0, which the callers mask off). The
// zero-masked form: the plain one starts from an undefined vector, which GCC warns about.
__attribute__((target("avx512f"))) inline __m512d nextLanes(__m512d v) {
  return _mm512_castsi512_pd(
      _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(v), _mm512_castpd_si512(v), 1));
}

// a[1 .. 7] then b[0]: the element after each lane of a, for a followed by b in memory.
// (Zero-masked forms here and below: the plain ones start from an undefined vector.)
__attribute__((target("avx512f"))) inline __m512d followers(__m512d a, __m512d b) {
  return _mm512_castsi512_pd(
      _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(b), _mm512_castpd_si512(a), 1));
}

// The row-by-row carry through one window from `at`, which has 8 grid points and 8 samples
// ahead of it; `counts` points at the count of grid point at.k. The sentinel bit 8 marks the
// right edge. Out of line: on ascending data the other road is the common one, and it keeps
// its registers.
__attribute__((target("avx512f,avx512vl,bmi"), noinline)) WalkState carryWindow512(
    const double *grid, const double *sample, std::int32_t *counts, WalkState at) {
  const __m512d g8 = _mm512_loadu_pd(grid + at.k);
  const __m256i one = _mm256_set1_epi32(1);
  __m256i value = _mm256_set1_epi32(static_cast<std::int32_t>(at.i));
  std::uint32_t p = 1;      // 2^a: the column where the walk stands in this row
  std::uint32_t stuck = 0;  // rows the walk left at the right edge: samples not finished
#pragma GCC unroll 8
  for (unsigned j = 0; j < kWindow512; ++j) {
    const std::uint32_t m =
        _mm512_cmp_pd_mask(_mm512_set1_pd(sample[at.i + j]), g8, _CMP_GT_OQ);
    p = (m + p) & ~m;
    stuck += p >> kWindow512;
    // Grid points from the new column on belong to a later sample.
    value = _mm256_mask_add_epi32(value, static_cast<__mmask8>(0u - p), value, one);
  }
  _mm256_mask_storeu_epi32(counts, static_cast<__mmask8>(p - 1), value);
  return {at.i + (kWindow512 - stuck), at.k + static_cast<std::size_t>(__builtin_ctz(p))};
}

// How a window whose grid points and samples both ascend is left, once its values are known:
// the walk passes the grid points below sample 7 (the last row's run), writing their values,
// and finishes the samples not above the last grid point.
__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) inline WalkState leaveAscendingWindow512(
    const double *grid, std::int32_t *counts, WalkState at, __m512d s8, std::uint32_t lastRun,
    __m256i value) {
  const std::uint32_t beyond =
      _mm512_cmp_pd_mask(s8, _mm512_set1_pd(grid[at.k + kWindow512 - 1]), _CMP_GT_OQ);
  const auto passed = static_cast<unsigned>(__builtin_popcount(lastRun));  // 0 .. 8
  _mm256_mask_storeu_epi32(counts + at.k, static_cast<__mmask8>((1u << passed) - 1u), value);
  return {at.i + static_cast<std::size_t>(__builtin_ctz(beyond | (1u << kWindow512))),
          at.k + passed};
}

// The window at `at` where both its 8 grid points and its 8 samples ascend (no NaN among
// them). Then row j's mask is a run of low bits (a sample above grid point l is above every one
// before it) and the runs grow from row to row. No row then waits on the one before: the walk
// leaves the window at the last row's run, the samples it finishes are those not above the last
// grid point, and grid point l gets the first row whose run covers it. Last row first, so that
// the first row is what remains.
__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) inline WalkState ascendingWindow512(
    const double *grid, const double *sample, std::int32_t *counts, WalkState at) {
  const double *s = sample + at.i;
  const __m512d g8 = _mm512_loadu_pd(grid + at.k);
  const __m512d s8 = _mm512_loadu_pd(s);
  const auto first = static_cast<std::int32_t>(at.i);  // i < nSample, which is an int32
  __m256i value = _mm256_setzero_si256();
  std::uint32_t lastRun = 0;
#pragma GCC unroll 8
  for (unsigned r = 0; r < kWindow512; ++r) {
    const unsigned j = kWindow512 - 1 - r;
    const __mmask8 m = _mm512_cmp_pd_mask(_mm512_set1_pd(s[j]), g8, _CMP_GT_OQ);
    if (r == 0) lastRun = m;
    value = _mm256_mask_set1_epi32(value, m, first + static_cast<std::int32_t>(j));
  }
  return leaveAscendingWindow512(grid, counts, at, s8, lastRun, value);
}

// Windows from `at` while 8 grid points and 8 samples remain ahead; the plain walk does the
// rest. Each window is checked: where grid or sample does not ascend, the row-by-row carry.
// Inlined into each caller: called, its start (argument words 6 and 7) arrives on the stack,
// and GCC then carries the position as one vector through memory, which lengthens the chain
// from window to window.
__attribute__((target("avx512f,avx512vl,bmi,popcnt"), always_inline)) inline void checkedWalk512(
    const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
    std::int32_t *counts, WalkState at) {
  std::size_t i = at.i;
  std::size_t k = at.k;
  while (nSample - i >= kWindow512 && nGrid - k >= kWindow512) {
    const __m512d g8 = _mm512_loadu_pd(grid + k);
    const __m512d s8 = _mm512_loadu_pd(sample + i);
    const __mmask8 ascending = _mm512_mask_cmp_pd_mask(0x7F, g8, nextLanes(g8), _CMP_LE_OQ) &
                               _mm512_mask_cmp_pd_mask(0x7F, s8, nextLanes(s8), _CMP_LE_OQ);
    const WalkState next = __builtin_expect(ascending != 0x7F, 0)
                               ? carryWindow512(grid, sample, counts + k, {i, k})
                               : ascendingWindow512(grid, sample, counts, {i, k});
    i = next.i;
    k = next.k;
  }
  walkFrom(grid, nGrid, sample, nSample, counts, i, k);
}

__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) void mergeWalkAvx512(
    const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
    std::int32_t *counts) {
  checkedWalk512(grid, nGrid, sample, nSample, counts, {0, 0});
}

// One walk is a chain: each window's loads wait for the steps of the window before, and on
// ascending data that wait, not the compares, sets the pace. Four walks over four quarters of
// a stretch of the grid are four chains that the processor runs side by side. Each quarter's
// walk must start where the single walk would stand on reaching it, and every window must be
// one the ascending road may take: both hold when the stretch's grid points and the samples it
// needs ascend, which is checked first, in one pass. A stretch that fails the check, and all
// that follows it, goes to the checked single walk, which gives the plain walk's result on any
// data; so does the remainder too short for a stretch.
// A stretch's grid points and the samples they need (some 300 KB on even data) stay in L2.

// v[from .. to - 1] ascends: each not above the next, none of them NaN.
__attribute__((target("avx512f"))) bool ascends512(const double *v, std::size_t from,
                                                   std::size_t to) {
  // Four masks, so that no compare waits on the one before (one mask would chain them all).
  __mmask8 ok0 = 0xFF, ok1 = 0xFF, ok2 = 0xFF, ok3 = 0xFF;
  std::size_t x = from;
  if (to - from >= 40) {
    __m512d at = _mm512_loadu_pd(v + x);
    for (; to - x >= 40; x += 32) {  // the compares see v[x .. x + 32], the loads x + 39
      const __m512d n1 = _mm512_loadu_pd(v + x + 8), n2 = _mm512_loadu_pd(v + x + 16),
                    n3 = _mm512_loadu_pd(v + x + 24), n4 = _mm512_loadu_pd(v + x + 32);
      ok0 &= _mm512_cmp_pd_mask(at, followers(at, n1), _CMP_LE_OQ);
      ok1 &= _mm512_cmp_pd_mask(n1, followers(n1, n2), _CMP_LE_OQ);
      ok2 &= _mm512_cmp_pd_mask(n2, followers(n2, n3), _CMP_LE_OQ);
      ok3 &= _mm512_cmp_pd_mask(n3, followers(n3, n4), _CMP_LE_OQ);
      at = n4;
    }
  }
  for (; x + 1 < to; ++x)
    if (!(v[x] <= v[x + 1])) return false;
  return (ok0 & ok1 & ok2 & ok3) == 0xFF;
}

// The first x in [lo, hi) with v[x] > t, or hi, for v ascending there.
std::size_t firstAbove(const double *v, std::size_t lo, std::size_t hi, double t) {
  std::size_t len = hi - lo;
  while (len > 0) {
    const std::size_t half = len / 2;
    const bool notAbove = !(v[lo + half] > t);
    lo = notAbove ? lo + half + 1 : lo;
    len = notAbove ? len - half - 1 : half;
  }
  return lo;
}

// The same from `from` on, over v[from .. n - 1], by doubling steps and then bisection: the
// cost grows with the distance, not with n. On data that do not ascend, some index.
std::size_t gallopAbove(const double *v, std::size_t n, std::size_t from, double t) {
  std::size_t lo = from;
  for (std::size_t step = 1; lo < n && !(v[lo] > t); step *= 2) {
    const std::size_t probe = n - lo > step ? lo + step : n;
    if (probe == n || v[probe] > t) return firstAbove(v, lo + 1, probe, t);
    lo = probe;
  }
  return lo;
}

// The ascending road for a window inside a checked stretch. The grid points it writes are
// those below sample 7, so the first sample above each of them is one of the eight, and three
// halvings of the ascending samples find it: four compares where the rows take eight, which
// matters once four walks share the processor. Same results as ascendingWindow512.
__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) inline WalkState bisectingWindow512(
    const double *grid, const double *sample, std::int32_t *counts, WalkState at) {
  const __m512d g8 = _mm512_loadu_pd(grid + at.k);
  const __m512d s8 = _mm512_loadu_pd(sample + at.i);
  const std::uint32_t lastRun =
      _mm512_cmp_pd_mask(_mm512_set1_pd(sample[at.i + 7]), g8, _CMP_GT_OQ);
  // Per lane, the first j with s_j > g in 0 .. 7: no NaN here, so "not above" is "<=".
  const __m512i one = _mm512_set1_epi64(1);
  __m512i j = _mm512_maskz_mov_epi64(
      _mm512_cmp_pd_mask(_mm512_set1_pd(sample[at.i + 3]), g8, _CMP_LE_OQ), _mm512_set1_epi64(4));
  j = _mm512_mask_add_epi64(
      j, _mm512_cmp_pd_mask(_mm512_maskz_permutexvar_pd(0xFF, _mm512_add_epi64(j, one), s8), g8,
                         _CMP_LE_OQ),
      j, _mm512_set1_epi64(2));
  j = _mm512_mask_add_epi64(
      j, _mm512_cmp_pd_mask(_mm512_maskz_permutexvar_pd(0xFF, j, s8), g8, _CMP_LE_OQ), j, one);
  // i + j < nSample for the lanes written, and a vector sum wraps for the others.
  const __m256i value = _mm256_add_epi32(_mm512_maskz_cvtepi64_epi32(0xFF, j),
                                         _mm256_set1_epi32(static_cast<std::int32_t>(at.i)));
  return leaveAscendingWindow512(grid, counts, at, s8, lastRun, value);
}

// The cache lines of 32 elements from v on, asked for ahead of their use.
template <typename T>
inline void prefetch32(const T *v) {
  const char *bytes = reinterpret_cast<const char *>(v);
  for (std::size_t line = 0; line < 32 * sizeof(T); line += 64) __builtin_prefetch(bytes + line);
}

__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) void mergeWalkAvx512x4(
    const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
    std::int32_t *counts) {
  constexpr std::size_t kQuarter = kWalkStretch / 4;
  WalkState at{0, 0};
  while (nGrid - at.k >= kWalkStretch + 2 * kWindow512) {
    const std::size_t kEnd = at.k + kWalkStretch;
    // Windows that start below kEnd read grid points up to kEnd + 6; the top one is the
    // threshold the stretch's samples are found by.
    const double top = grid[kEnd + kWindow512 - 1];
    if (!ascends512(grid, at.k, kEnd + kWindow512)) break;
    // The first sample above top: the walk stands at or before it throughout the stretch, so
    // windows read samples up to iEnd + 7. Once those ascend, the two neighbours confirm it.
    const std::size_t iEnd = gallopAbove(sample, nSample, at.i, top);
    if (nSample - iEnd < kWindow512 || !ascends512(sample, at.i, iEnd + kWindow512) ||
        !(sample[iEnd] > top) || (iEnd > at.i && !(sample[iEnd - 1] <= top)))
      break;
    // Where the walk stands on reaching each quarter: at the first sample above the grid point
    // before it (a sample above every grid point of the stretch exists: iEnd).
    const std::size_t k1 = at.k + kQuarter, k2 = k1 + kQuarter, k3 = k2 + kQuarter;
    WalkState a = at;
    WalkState b{firstAbove(sample, at.i, iEnd, grid[k1 - 1]), k1};
    WalkState c{firstAbove(sample, at.i, iEnd, grid[k2 - 1]), k2};
    WalkState d{firstAbove(sample, at.i, iEnd, grid[k3 - 1]), k3};
    // Meanwhile the next stretch is fetched, so that its check finds it in the cache: its grid
    // points and as many samples as this one needs, 32 of each per round. (Fetching its counts
    // too made no difference that could be measured.)
    std::size_t ahead = kEnd + kWindow512, sampleAhead = iEnd + kWindow512;
    const std::size_t gridStop =
        nGrid - kEnd > kWalkStretch + 48 ? kEnd + kWalkStretch + 48 : nGrid;
    const std::size_t sampleStop =
        nSample - iEnd > iEnd - at.i + 64 ? iEnd + (iEnd - at.i) + 64 : nSample;
    while ((a.k < k1) & (b.k < k2) & (c.k < k3) & (d.k < kEnd)) {
      if (gridStop - ahead >= 32) {
        prefetch32(grid + ahead);
        ahead += 32;
      }
      if (sampleStop - sampleAhead >= 32) {
        prefetch32(sample + sampleAhead);
        sampleAhead += 32;
      }
      a = bisectingWindow512(grid, sample, counts, a);
      b = bisectingWindow512(grid, sample, counts, b);
      c = bisectingWindow512(grid, sample, counts, c);
      d = bisectingWindow512(grid, sample, counts, d);
    }
    while (a.k < k1) a = bisectingWindow512(grid, sample, counts, a);
    while (b.k < k2) b = bisectingWindow512(grid, sample, counts, b);
    while (c.k < k3) c = bisectingWindow512(grid, sample, counts, c);
    while (d.k < kEnd) d = bisectingWindow512(grid, sample, counts, d);
    at = d;
  }
  checkedWalk512(grid, nGrid, sample, nSample, counts, at);
}

__attribute__((target("avx2,bmi"))) void mergeWalkAvx2(const double *grid, std::size_t nGrid,
                                                       const double *sample,
                                                       std::size_t nSample,
                                                       std::int32_t *counts) {
  constexpr unsigned kWindow = 8;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::size_t i = 0;
  std::size_t k = 0;
  while (nSample - i >= kWindow && nGrid - k >= kWindow) {
    const __m256d g0 = _mm256_loadu_pd(grid + k);
    const __m256d g1 = _mm256_loadu_pd(grid + k + 4);
    __m256i value = _mm256_set1_epi32(static_cast<std::int32_t>(i));
    std::uint32_t p = 1;
    std::uint32_t done = 0;
#pragma GCC unroll 8
    for (unsigned j = 0; j < kWindow; ++j) {
      const __m256d s = _mm256_set1_pd(sample[i + j]);
      const std::uint32_t m =
          static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(s, g0, _CMP_GT_OQ))) |
          static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(s, g1, _CMP_GT_OQ))) << 4;
      p = (m + p) & ~m;
      done += (p >> kWindow) ^ 1u;
      const int a = __builtin_ctz(p);
      value = _mm256_sub_epi32(value, _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(a - 1)));
    }
    const int passed = __builtin_ctz(p);
    _mm256_maskstore_epi32(reinterpret_cast<int *>(counts + k),
                           _mm256_cmpgt_epi32(_mm256_set1_epi32(passed), lane), value);
    k += static_cast<std::size_t>(passed);
    i += done;
  }
  walkFrom(grid, nGrid, sample, nSample, counts, i, k);
}

// The cumulative sum column by column: S(., c) = S(., c - 1) + the running sum of A(., c)
// down the column. Modulo 2^32 this is the four-term recurrence's result exactly (every sum
// here is an integer sum, and wrapping integer sums may be taken in any order), but the
// running sum is a prefix sum that vector registers form several rows at a time, and the
// column before is still in the cache. A block of A is read before the block of S at the
// same place is written, so the two may be one matrix.

// The running sum of 16 rows within the register: lane l ends as x[0] + ... + x[l].
// (Lanes are moved up by 1, 2, 4 and 8 with the lanes below zeroed by the mask.)
__attribute__((target("avx512f"))) inline __m512i prefix16(__m512i x) {
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFE, x, x, 15));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFC, x, x, 14));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFF0, x, x, 12));
  return _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFF00, x, x, 8));
}

__attribute__((target("avx512f"))) void cumulativeSumAvx512(std::size_t n,
                                                            const std::int32_t *cells,
                                                            std::int32_t *cum) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lastLane = _mm512_set1_epi32(15);
  const std::size_t body = n - n % 16;
  const auto tail = static_cast<__mmask16>((1u << (n % 16)) - 1u);
  for (std::size_t c = 0; c < n; ++c) {
    const std::int32_t *a = cells + n * c;
    std::int32_t *s = cum + n * c;
    const std::int32_t *before = c == 0 ? nullptr : s - n;
    __m512i carry = zero;  // the column's sum so far, in every lane
    std::size_t r = 0;
    for (; r < body; r += 16) {
      __m512i x = _mm512_add_epi32(prefix16(_mm512_loadu_si512(a + r)), carry);
      carry = _mm512_maskz_permutexvar_epi32(0xFFFF, lastLane, x);
      if (before != nullptr) x = _mm512_add_epi32(x, _mm512_loadu_si512(before + r));
      _mm512_storeu_si512(s + r, x);
    }
    if (tail != 0) {
      __m512i x = _mm512_add_epi32(prefix16(_mm512_maskz_loadu_epi32(tail, a + r)), carry);
      if (before != nullptr) x = _mm512_add_epi32(x, _mm512_maskz_loadu_epi32(tail, before + r));
      _mm512_mask_storeu_epi32(s + r, tail, x);
    }
  }
}

__attribute__((target("avx2"))) void cumulativeSumAvx2(std::size_t n, const std::int32_t *cells,
                                                       std::int32_t *cum) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowTotal = _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3);
  const __m256i lastLane = _mm256_set1_epi32(7);
  const std::size_t body = n - n % 8;
  for (std::size_t c = 0; c < n; ++c) {
    const std::int32_t *a = cells + n * c;
    std::int32_t *s = cum + n * c;
    const std::int32_t *before = c == 0 ? nullptr : s - n;
    __m256i carry = zero;
    std::size_t r = 0;
    for (; r < body; r += 8) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + r));
      x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));  // within each half of 4 rows
      x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
      x = _mm256_add_epi32(
          x, _mm256_blend_epi32(zero, _mm256_permutevar8x32_epi32(x, lowTotal), 0xF0));
      x = _mm256_add_epi32(x, carry);
      carry = _mm256_permutevar8x32_epi32(x, lastLane);
      if (before != nullptr)
        x = _mm256_add_epi32(x, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(before + r)));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + r), x);
    }
    auto t = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry));
    for (; r < n; ++r) {
      t += static_cast<std::uint32_t>(a[r]);
      const std::uint32_t above = before != nullptr ? static_cast<std::uint32_t>(before[r]) : 0u;
      s[r] = static_cast<std::int32_t>(above + t);
    }
  }
}

#endif  // COUNTS_X86

}  // namespace

void mergeWalkPlain(const double *grid, std::size_t nGrid, const double *sample,
                    std::size_t nSample, std::int32_t *counts) {
  walkFrom(grid, nGrid, sample, nSample, counts, 0, 0);
}

void cumulativeSumPlain(std::size_t n, const std::int32_t *cells, std::int32_t *cum) {
  // Unsigned 32-bit arithmetic wraps where signed would be undefined: the recurrence adds
  // before it subtracts, so S(r, c - 1) + S(r - 1, c) can pass 2^31 even when S(r, c) does
  // not, and modulo 2^32 the wrapped sum still gives the exact result.
  const auto at = [n](std::size_t r, std::size_t c) { return r + n * c; };
  const auto get = [&](std::size_t r, std::size_t c) {
    return static_cast<std::uint32_t>(cum[at(r, c)]);
  };
  const auto cell = [&](std::size_t r, std::size_t c) {
    return static_cast<std::uint32_t>(cells[at(r, c)]);
  };
  const auto put = [&](std::size_t r, std::size_t c, std::uint32_t value) {
    cum[at(r, c)] = static_cast<std::int32_t>(value);  // modular since C++20
  };
  put(0, 0, cell(0, 0));
  for (std::size_t r = 1; r < n; ++r) put(r, 0, get(r - 1, 0) + cell(r, 0));
  for (std::size_t c = 1; c < n; ++c) put(0, c, get(0, c - 1) + cell(0, c));
  for (std::size_t c = 1; c < n; ++c)
    for (std::size_t r = 1; r < n; ++r)
      put(r, c, get(r, c - 1) + get(r - 1, c) + cell(r, c) - get(r - 1, c - 1));
}

std::size_t mergeWalkForms(NamedForm<MergeWalk> *forms, std::size_t capacity) {
  std::size_t count = 0;
  const auto add = [&](const char *name, MergeWalk form) {
    if (count < capacity) forms[count++] = {name, form};
  };
  add("plain", mergeWalkPlain);
#if defined(COUNTS_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
    add("avx2", mergeWalkAvx2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt")) {
    add("avx512", mergeWalkAvx512);
    add("avx512x4", mergeWalkAvx512x4);
  }
#endif
  return count;
}

std::size_t cumulativeSumForms(NamedForm<CumulativeSum> *forms, std::size_t capacity) {
  std::size_t count = 0;
  const auto add = [&](const char *name, CumulativeSum form) {
    if (count < capacity) forms[count++] = {name, form};
  };
  add("plain", cumulativeSumPlain);
#if defined(COUNTS_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) add("avx2", cumulativeSumAvx2);
  if (__builtin_cpu_supports("avx512f")) add("avx512", cumulativeSumAvx512);
#endif
  return count;
}

void cumulon(std::int32_t nSample, std::span<const double> grid, std::span<const double> sample,
             std::span<std::int32_t> counts) {
  printOut("Total length of the array  %d\n", nSample);
  const std::size_t nGrid = grid.size() < counts.size() ? grid.size() : counts.size();
  NamedForm<MergeWalk> forms[4];
  const std::size_t count = mergeWalkForms(forms, 4);
  // Grid points at or above the largest sample value are not written: their count would
  // be nSample, and the caller who wants it there passes it in.
  forms[count - 1].form(grid.data(), nGrid, sample.data(), sample.size(), counts.data());
}

void empircop(std::int32_t n, std::span<const std::int32_t> cellCounts,
              std::span<std::int32_t> cumCounts) {
  printOut("Total length of the array  %d\n", n);
  if (n < 1) return;
  const auto order = static_cast<std::size_t>(n);
  // Computed as cells / order so that order * order is never formed when it would overflow.
  if (cellCounts.size() / order < order || cumCounts.size() / order < order) return;
  NamedForm<CumulativeSum> forms[3];
  const std::size_t count = cumulativeSumForms(forms, 3);
  forms[count - 1].form(order, cellCounts.data(), cumCounts.data());
}

}  // namespace cumulon_core
