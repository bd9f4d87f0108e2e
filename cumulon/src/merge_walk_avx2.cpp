// The merge walk on AVX2: one window of 8 samples by 8 grid points at a time, as the
// AVX-512 form's row-by-row carry (merge_walk_avx512.cpp explains the window), with the
// comparisons in two 4-lane registers.
#include "merge_walk.h"

#if defined(COMMON_X86)
#include <immintrin.h>

namespace cumulon_core {

__attribute__((target("avx2,bmi"))) void mergeWalkAvx2(const double *grid, std::size_t nGrid,
                                                       const double *sample, std::size_t nSample,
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

}  // namespace cumulon_core

#endif  // COMMON_X86
