// The merge walk on AVX-512: the checked single walk (mergeWalkAvx512) and four walks at once
// over checked stretches of the grid (mergeWalkAvx512x4, designed in
// docs/design/four_walks.md). Only the row-by-row carry is the AVX2 walk's too, one body over
// each instruction set's operations (merge_walk_carry.inc). The ascending road and the four
// walks are not the carry at another width but algorithms of their own, built on what AVX-512
// has and AVX2 lacks (compares of neighbours straight into mask registers, masked stores of a
// run, lane permutes by index), so they are written here for this instruction set alone.
#include "merge_walk.h"

#if defined(COMMON_X86)
#include <immintrin.h>

#include "common/avx512_target.h"

namespace cumulon_core {
namespace {

// On AVX-512 the window is 8 samples by 8 grid points, one vector of each (why not wider:
// docs/design/four_walks.md). Windows stay inside both vectors; the plain walk finishes the
// last few steps.
constexpr unsigned kWindow512 = 8;

// The row-by-row carry (merge_walk_carry.inc) on one vector of grid points, with its rows'
// masks in a mask register.
namespace avx512 {
#define CUMULON_TARGET COMMON_TARGET_AVX512VL_BMI
struct Ops {
  static constexpr unsigned kWindow = kWindow512;
  using Grid = __m512d;
  using Values = __m256i;
  CUMULON_TARGET static Grid loadGrid(const double *p) { return _mm512_loadu_pd(p); }
  CUMULON_TARGET static Values allValues(std::int32_t v) { return _mm256_set1_epi32(v); }
  CUMULON_TARGET static std::uint32_t above(double s, Grid g) {
    return _mm512_cmp_pd_mask(_mm512_set1_pd(s), g, _CMP_GT_OQ);
  }
  // One more in the lanes from column ctz(p) on.
  CUMULON_TARGET static Values nextFrom(Values value, std::uint32_t p) {
    return _mm256_mask_add_epi32(value, static_cast<__mmask8>(0u - p), value, _mm256_set1_epi32(1));
  }
  // The lanes below column ctz(p).
  CUMULON_TARGET static void storeBelow(std::int32_t *counts, std::uint32_t p, Values value) {
    _mm256_mask_storeu_epi32(counts, static_cast<__mmask8>(p - 1), value);
  }
};
#include "merge_walk_carry.inc"
#undef CUMULON_TARGET
}  // namespace avx512

// Each lane's right-hand neighbour (lane 7 gets lane 0, which the callers mask off). The
// zero-masked form: the plain one starts from an undefined vector, which GCC warns about.
COMMON_TARGET_AVX512F inline __m512d nextLanes(__m512d v) {
  return _mm512_castsi512_pd(
      _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(v), _mm512_castpd_si512(v), 1));
}

// a[1 .. 7] then b[0]: the element after each lane of a, for a followed by b in memory.
// (Zero-masked forms here and below: the plain ones start from an undefined vector.)
COMMON_TARGET_AVX512F inline __m512d followers(__m512d a, __m512d b) {
  return _mm512_castsi512_pd(
      _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(b), _mm512_castpd_si512(a), 1));
}

// The carry through one window. Out of line: on ascending data the other road is the common
// one, and it keeps its registers.
COMMON_TARGET_AVX512VL_BMI __attribute__((noinline)) WalkState carryWindow512(const double *grid,
                                                                              const double *sample,
                                                                              std::int32_t *counts,
                                                                              WalkState at) {
  return avx512::carryWindow<avx512::Ops>(grid, sample, counts, at);
}

// How a window whose grid points and samples both ascend is left, once its values are known:
// the walk passes the grid points below sample 7 (the last row's run), writing their values,
// and finishes the samples not above the last grid point.
COMMON_TARGET_AVX512VL_BMI_POPCNT inline WalkState leaveAscendingWindow512(const double *grid,
                                                                           std::int32_t *counts,
                                                                           WalkState at, __m512d s8,
                                                                           std::uint32_t lastRun,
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
COMMON_TARGET_AVX512VL_BMI_POPCNT inline WalkState ascendingWindow512(const double *grid,
                                                                      const double *sample,
                                                                      std::int32_t *counts,
                                                                      WalkState at) {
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
// Inlined into each caller: passed as a call, its start arrives on the stack and the position
// is carried through memory, which lengthens the chain from window to window.
COMMON_TARGET_AVX512VL_BMI_POPCNT __attribute__((always_inline)) inline void checkedWalk512(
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

}  // namespace

COMMON_TARGET_AVX512VL_BMI_POPCNT void mergeWalkAvx512(const double *grid, std::size_t nGrid,
                                                       const double *sample, std::size_t nSample,
                                                       std::int32_t *counts) {
  checkedWalk512(grid, nGrid, sample, nSample, counts, {0, 0});
}

namespace {

// The four walks (docs/design/four_walks.md). One walk is a chain: each window's loads wait
// for the steps of the window before. Four walks over four quarters of a stretch of the grid
// are four chains that run side by side. Each quarter's walk must start where the single walk
// would stand on reaching it, and every window must be one the ascending road may take: both
// hold when the stretch's grid points and the samples it needs ascend, which one check pass
// confirms first. A stretch that fails the check, and all that follows it, goes to the checked
// single walk, which gives the plain walk's result on any data; so does the remainder too
// short for a stretch.

// v[from .. to - 1] ascends: each not above the next, none of them NaN.
COMMON_TARGET_AVX512F bool ascends512(const double *v, std::size_t from, std::size_t to) {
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
COMMON_TARGET_AVX512VL_BMI_POPCNT inline WalkState bisectingWindow512(const double *grid,
                                                                      const double *sample,
                                                                      std::int32_t *counts,
                                                                      WalkState at) {
  const __m512d g8 = _mm512_loadu_pd(grid + at.k);
  const __m512d s8 = _mm512_loadu_pd(sample + at.i);
  const std::uint32_t lastRun =
      _mm512_cmp_pd_mask(_mm512_set1_pd(sample[at.i + 7]), g8, _CMP_GT_OQ);
  // Per lane, the first j with s_j > g in 0 .. 7: no NaN here, so "not above" is "<=".
  const __m512i one = _mm512_set1_epi64(1);
  __m512i j = _mm512_maskz_mov_epi64(
      _mm512_cmp_pd_mask(_mm512_set1_pd(sample[at.i + 3]), g8, _CMP_LE_OQ), _mm512_set1_epi64(4));
  j = _mm512_mask_add_epi64(
      j,
      _mm512_cmp_pd_mask(_mm512_maskz_permutexvar_pd(0xFF, _mm512_add_epi64(j, one), s8), g8,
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

}  // namespace

COMMON_TARGET_AVX512VL_BMI_POPCNT void mergeWalkAvx512x4(const double *grid, std::size_t nGrid,
                                                         const double *sample, std::size_t nSample,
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
    // points and as many samples as this one needs, 32 of each per round.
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

}  // namespace cumulon_core

#endif  // COMMON_X86
