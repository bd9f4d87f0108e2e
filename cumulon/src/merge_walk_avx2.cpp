// The merge walk on AVX2: one window of 8 samples by 8 grid points at a time, by the same
// row-by-row carry as the AVX-512 form's (merge_walk_carry.inc), with the comparisons in two
// 4-lane registers. Only the carry: the AVX-512 walk's ascending road and its four walks are
// built on mask registers and lane permutes (neighbour compares in one instruction, eight
// lanes selected by index) that make them pay on AVX-512 alone, so they stay in that file.
#include "merge_walk.h"

#if defined(COMMON_X86)
#include <immintrin.h>

namespace cumulon_core {
namespace {

namespace avx2 {
#define CUMULON_TARGET __attribute__((target("avx2,bmi")))
struct Ops {
  static constexpr unsigned kWindow = 8;
  struct Grid {
    __m256d low, high;
  };
  using Values = __m256i;
  CUMULON_TARGET static Grid loadGrid(const double *p) {
    return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)};
  }
  CUMULON_TARGET static Values allValues(std::int32_t v) { return _mm256_set1_epi32(v); }
  CUMULON_TARGET static std::uint32_t above(double s, Grid g) {
    const __m256d v = _mm256_set1_pd(s);
    return static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, g.low, _CMP_GT_OQ))) |
           static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, g.high, _CMP_GT_OQ)))
               << 4;
  }
  CUMULON_TARGET static Values lane() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  // One more in the lanes from column ctz(p) on (a true comparison is -1).
  CUMULON_TARGET static Values nextFrom(Values value, std::uint32_t p) {
    const int a = __builtin_ctz(p);
    return _mm256_sub_epi32(value, _mm256_cmpgt_epi32(lane(), _mm256_set1_epi32(a - 1)));
  }
  // The lanes below column ctz(p).
  CUMULON_TARGET static void storeBelow(std::int32_t *counts, std::uint32_t p, Values value) {
    const int passed = __builtin_ctz(p);
    _mm256_maskstore_epi32(reinterpret_cast<int *>(counts),
                           _mm256_cmpgt_epi32(_mm256_set1_epi32(passed), lane()), value);
  }
};
#include "merge_walk_carry.inc"
#undef CUMULON_TARGET
}  // namespace avx2

}  // namespace

__attribute__((target("avx2,bmi"))) void mergeWalkAvx2(const double *grid, std::size_t nGrid,
                                                       const double *sample, std::size_t nSample,
                                                       std::int32_t *counts) {
  constexpr unsigned kWindow = avx2::Ops::kWindow;
  WalkState at{0, 0};
  while (nSample - at.i >= kWindow && nGrid - at.k >= kWindow)
    at = avx2::carryWindow<avx2::Ops>(grid, sample, counts + at.k, at);
  walkFrom(grid, nGrid, sample, nSample, counts, at.i, at.k);
}

}  // namespace cumulon_core

#endif  // COMMON_X86
