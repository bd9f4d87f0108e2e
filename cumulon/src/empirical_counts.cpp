#include "empirical_counts.h"

#include <cstddef>
#include <cstdio>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define COUNTS_X86 1
#include <immintrin.h>
#endif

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

__attribute__((target("avx512f,avx512vl,bmi,popcnt"))) void mergeWalkAvx512(
    const double *grid, std::size_t nGrid, const double *sample, std::size_t nSample,
    std::int32_t *counts) {
  std::size_t i = 0;
  std::size_t k = 0;
  while (nSample - i >= kWindow512 && nGrid - k >= kWindow512) {
    const double *s = sample + i;
    const __m512d g8 = _mm512_loadu_pd(grid + k);
    const __m512d s8 = _mm512_loadu_pd(s);
    const __mmask8 ascending = _mm512_mask_cmp_pd_mask(0x7F, g8, nextLanes(g8), _CMP_LE_OQ) &
                               _mm512_mask_cmp_pd_mask(0x7F, s8, nextLanes(s8), _CMP_LE_OQ);
    if (__builtin_expect(ascending != 0x7F, 0)) {
      const WalkState next = carryWindow512(grid, sample, counts + k, {i, k});
      i = next.i;
      k = next.k;
      continue;
    }
    // Both ascend (no NaN among them), so row j's mask is a run of low bits (a sample above
    // grid point l is above every one before it) and the runs grow from row to row. No row
    // then waits on the one before: the walk leaves the window at the last row's run, the
    // samples it finishes are those not above the last grid point, and grid point l gets the
    // first row whose run covers it. Last row first, so that the first row is what remains.
    const auto first = static_cast<std::int32_t>(i);  // i < nSample, which is an int32
    __m256i value = _mm256_setzero_si256();
    std::uint32_t lastRun = 0;
#pragma GCC unroll 8
    for (unsigned r = 0; r < kWindow512; ++r) {
      const unsigned j = kWindow512 - 1 - r;
      const __mmask8 m = _mm512_cmp_pd_mask(_mm512_set1_pd(s[j]), g8, _CMP_GT_OQ);
      if (r == 0) lastRun = m;
      value = _mm256_mask_set1_epi32(value, m, first + static_cast<std::int32_t>(j));
    }
    const std::uint32_t beyond =
        _mm512_cmp_pd_mask(s8, _mm512_set1_pd(grid[k + kWindow512 - 1]), _CMP_GT_OQ);
    const auto passed = static_cast<unsigned>(__builtin_popcount(lastRun));  // 0 .. 8
    _mm256_mask_storeu_epi32(counts + k, static_cast<__mmask8>((1u << passed) - 1u), value);
    i += static_cast<std::size_t>(__builtin_ctz(beyond | (1u << kWindow512)));
    k += passed;
  }
  walkFrom(grid, nGrid, sample, nSample, counts, i, k);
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
      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
    add("avx512", mergeWalkAvx512);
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
  std::printf("Total length of the array  %d\n", nSample);
  const std::size_t nGrid = grid.size() < counts.size() ? grid.size() : counts.size();
  NamedForm<MergeWalk> forms[4];
  const std::size_t count = mergeWalkForms(forms, 4);
  // Grid points at or above the largest sample value are not written: their count would
  // be nSample, and the caller who wants it there passes it in.
  forms[count - 1].form(grid.data(), nGrid, sample.data(), sample.size(), counts.data());
}

void empircop(std::int32_t n, std::span<const std::int32_t> cellCounts,
              std::span<std::int32_t> cumCounts) {
  std::printf("Total length of the array  %d\n", n);
  if (n < 1) return;
  const auto order = static_cast<std::size_t>(n);
  // Computed as cells / order so that order * order is never formed when it would overflow.
  if (cellCounts.size() / order < order || cumCounts.size() / order < order) return;
  NamedForm<CumulativeSum> forms[3];
  const std::size_t count = cumulativeSumForms(forms, 3);
  forms[count - 1].form(order, cellCounts.data(), cumCounts.data());
}

}  // namespace cumulon_core
