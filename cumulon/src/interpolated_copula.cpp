#include "interpolated_copula.h"

#include <algorithm>
#include <limits>

#include "console.h"
#include "int_conversion.h"

#if defined(COMMON_X86)
#include <immintrin.h>

#include "common/avx512_target.h"
#endif

namespace cumulon_core {
namespace {

// "Not greater" on purpose, in every test below: a NaN on either side counts as not greater.
// A rank outside 0 .. nval - 1 cannot be followed; that sample then counts as lying above
// every threshold of the second coordinate.
//
// Every form counts in integers; converted to double at the end they equal the sums of 1.0
// they stand for (a count is at most nval - 1 < 2^31, far below 2^53), so the form changes
// no bit of the result.

// The plain loops: the cascade row by row, yrank followed only once an X test holds.
bool secondNotAbove(const SampleView &s, int32_t j, double threshold) {
  const auto r = static_cast<std::uint32_t>(s.yrank[j]);
  if (r >= s.nval) return false;
  return !(s.yval[r] > threshold);
}

void interiorPlain(const SampleView &s, const CellThresholds &t, int32_t jLast,
                   std::uint32_t *counts) {
  std::uint32_t c00 = 0, c10 = 0, c01 = 0, c11 = 0;
  for (int32_t j = 1; j <= jLast; ++j) {
    const double x = s.xval[j];
    if (!(x > t.xI) && secondNotAbove(s, j, t.yJ)) {
      ++c00;
      ++c10;
      ++c01;
      ++c11;
    } else if (!(x > t.xI) && secondNotAbove(s, j, t.yJ1)) {
      ++c01;
      ++c11;
    } else if (!(x > t.xI1) && secondNotAbove(s, j, t.yJ)) {
      ++c10;
      ++c11;
    } else if (!(x > t.xI1) && secondNotAbove(s, j, t.yJ1)) {
      ++c11;
    }
  }
  counts[0] = c00;
  counts[1] = c10;
  counts[2] = c01;
  counts[3] = c11;
}

void edgeYPlain(const SampleView &s, double yJ, double yJ1, int32_t jLast, std::uint32_t *counts) {
  std::uint32_t c0 = 0, c1 = 0;
  for (int32_t j = 1; j <= jLast; ++j) {
    if (secondNotAbove(s, j, yJ)) {
      ++c0;
      ++c1;
    } else if (secondNotAbove(s, j, yJ1)) {
      ++c1;
    }
  }
  counts[0] = c0;
  counts[1] = c1;
}

void edgeXPlain(const SampleView &s, double xI, double xI1, int32_t jLast, std::uint32_t *counts) {
  std::uint32_t c0 = 0, c1 = 0;
  for (int32_t j = 1; j <= jLast; ++j) {
    const double x = s.xval[j];
    if (!(x > xI)) {
      ++c0;
      ++c1;
    } else if (!(x > xI1)) {
      ++c1;
    }
  }
  counts[0] = c0;
  counts[1] = c1;
}

#if defined(COMMON_X86)

// Each form's operations carry the target attribute of its instruction set; the loops they
// share are interpolated_copula_loop.inc.

namespace avx2 {
#define CUMULON_TARGET __attribute__((target("avx2")))
// Four samples at a time; the last samples, fewer than four, go to the plain loop. A mask
// lane is all ones, and the counts are 64-bit lanes.
struct Ops {
  using V = __m256d;
  using Mask = __m256d;
  struct AllLanes {};
  using Count = __m256i;
  static constexpr int32_t kLanes = 4;
  static constexpr bool kMaskedTail = false;
  CUMULON_TARGET static V set1(double v) { return _mm256_set1_pd(v); }
  CUMULON_TARGET static AllLanes lanesFrom(int32_t, int32_t) { return {}; }
  CUMULON_TARGET static V load(AllLanes, const double *p) { return _mm256_loadu_pd(p); }
  CUMULON_TARGET static Mask notAbove(AllLanes, V v, V t) {
    return _mm256_cmp_pd(v, t, _CMP_NGT_UQ);
  }
  CUMULON_TARGET static Mask notAbove(Mask within, V v, V t) {
    return _mm256_and_pd(within, _mm256_cmp_pd(v, t, _CMP_NGT_UQ));
  }
  CUMULON_TARGET static Mask either(Mask a, Mask b) { return _mm256_or_pd(a, b); }
  CUMULON_TARGET static Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  CUMULON_TARGET static bool none(Mask m) { return _mm256_movemask_pd(m) == 0; }
  // Ranks inside 0 .. nval - 1, as 64-bit lane masks, and the second coordinates there.
  CUMULON_TARGET static V gatherSecond(const SampleView &s, int32_t j, AllLanes, Mask &valid) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.yrank + j));
    const __m128i inside =
        _mm_and_si128(_mm_cmpgt_epi32(r, _mm_set1_epi32(-1)),
                      _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(s.nval)), r));
    valid = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(inside));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), s.yval, r, valid, 8);
  }
  CUMULON_TARGET static Count noCount() { return _mm256_setzero_si256(); }
  // Subtracting a mask lane (-1) counts one.
  CUMULON_TARGET static Count countIn(Count acc, Mask m) {
    return _mm256_sub_epi64(acc, _mm256_castpd_si256(m));
  }
  CUMULON_TARGET static std::uint32_t total(Count v) {
    // Each lane holds a count below 2^31.
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_add_epi64(s, _mm_unpackhi_epi64(s, s))));
  }
};
#include "interpolated_copula_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx2

namespace avx512 {
#define CUMULON_TARGET COMMON_TARGET_AVX512F_POPCNT
// Eight samples at a time, the tail as one more group under a mask; the counts are the
// population counts of the masks.
struct Ops {
  using V = __m512d;
  using Mask = __mmask8;
  using Count = std::uint32_t;
  static constexpr int32_t kLanes = 8;
  static constexpr bool kMaskedTail = true;
  CUMULON_TARGET static V set1(double v) { return _mm512_set1_pd(v); }
  CUMULON_TARGET static Mask lanesFrom(int32_t j, int32_t jLast) {
    const int32_t left = jLast - j + 1;  // >= 1
    return static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1u);
  }
  CUMULON_TARGET static V load(Mask lanes, const double *p) {
    return _mm512_maskz_loadu_pd(lanes, p);
  }
  CUMULON_TARGET static Mask notAbove(Mask lanes, V v, V t) {
    return _mm512_mask_cmp_pd_mask(lanes, v, t, _CMP_NGT_UQ);
  }
  CUMULON_TARGET static Mask either(Mask a, Mask b) { return static_cast<__mmask8>(a | b); }
  CUMULON_TARGET static Mask both(Mask a, Mask b) { return static_cast<__mmask8>(a & b); }
  CUMULON_TARGET static bool none(Mask m) { return m == 0; }
  CUMULON_TARGET static V gatherSecond(const SampleView &s, int32_t j, Mask lanes, Mask &valid) {
    // The ranks of the lanes in use (a masked load reads nothing of the others), then those
    // inside the vector.
    __m256i r;
    if (lanes == 0xFF) {
      r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s.yrank + j));
    } else {
      const __m256i used =
          _mm256_cmpgt_epi32(_mm256_set1_epi32(__builtin_popcount(static_cast<unsigned>(lanes))),
                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      r = _mm256_maskload_epi32(s.yrank + j, used);
    }
    const __m256i inside =
        _mm256_and_si256(_mm256_cmpgt_epi32(r, _mm256_set1_epi32(-1)),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s.nval)), r));
    valid = static_cast<__mmask8>(_mm256_movemask_ps(_mm256_castsi256_ps(inside)) & lanes);
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), valid, r, s.yval, 8);
  }
  CUMULON_TARGET static Count noCount() { return 0; }
  CUMULON_TARGET static Count countIn(Count acc, Mask m) {
    return acc + static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(m)));
  }
  CUMULON_TARGET static std::uint32_t total(Count c) { return c; }
};
#include "interpolated_copula_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx512

#endif  // COMMON_X86

constexpr common::VectorForm<CornerCounting> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f | common::kPopcnt, avx512::kCounting<avx512::Ops>},
    {"avx2", common::kAvx2, avx2::kCounting<avx2::Ops>},
#endif
    {"plain", 0, {interiorPlain, edgeYPlain, edgeXPlain}},
};

}  // namespace

std::span<const common::VectorForm<CornerCounting>> cornerCountingForms() {
  return kForms;
}

void interpcopRWith(const CornerCounting &counting, std::span<const double> xval,
                    std::span<const double> yval, std::span<const int32_t> yrank, int32_t nval,
                    std::span<const double> u, std::span<const double> v, int32_t npts,
                    std::span<double> cop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (nval < 3) {
    for (int32_t i = 0; i < npts; ++i) cop[i] = nan;
    return;
  }
  const int32_t last = nval - 1;  // the closing grid line, index ncell + 1
  const double ncell = static_cast<double>(nval - 2);
  const double step = 1.0 / ncell;
  const SampleView sample{xval.data(), yval.data(), yrank.data(), static_cast<std::uint32_t>(nval)};

  for (int32_t i = 0; i < npts; ++i) {
    const double ui = u[i];
    const double vi = v[i];
    const int32_t I = floorToInt32(ui * ncell);
    const int32_t J = floorToInt32(vi * ncell);
    if (I < 0 || I > last || J < 0 || J > last) {
      printErr("Problem in I and J: I %d   J %d  ", I, J);
      cop[i] = nan;
      continue;
    }
    const double dI = static_cast<double>(I);
    const double dJ = static_cast<double>(J);
    std::uint32_t n[4];
    double r;
    if (I == last && J == last) {
      // The upper corner: the copula is 1 there, so r = ncell before the final division.
      r = ncell;
    } else if (I == last) {
      // Only the second coordinate is tested; the edge cases visit 1 .. nval-1.
      counting.edgeY(sample, yval[J], yval[J + 1], last, n);
      const auto c0 = static_cast<double>(n[0]);
      const auto c1 = static_cast<double>(n[1]);
      r = (((dJ + 1.0) * step - vi) * c0 + (vi - dJ * step) * c1) / step;
    } else if (J == last) {
      counting.edgeX(sample, xval[I], xval[I + 1], last, n);
      const auto c0 = static_cast<double>(n[0]);
      const auto c1 = static_cast<double>(n[1]);
      r = (((dI + 1.0) * step - ui) * c0 + (ui - dI * step) * c1) / step;
    } else {
      // Sample index max(I, J) + 1 can lie at or below the corners (I + 1, .) and (., J + 1),
      // so it is visited too; nval - 2 is the last real sample, never the closing sentinel.
      const int32_t jLast = std::min(std::max(I, J) + 1, nval - 2);
      counting.interior(sample, {xval[I], xval[I + 1], yval[J], yval[J + 1]}, jLast, n);
      const auto c00 = static_cast<double>(n[0]);
      const auto c10 = static_cast<double>(n[1]);
      const auto c01 = static_cast<double>(n[2]);
      const auto c11 = static_cast<double>(n[3]);
      // The four terms and their sum in this exact order and grouping: the rounding of the
      // result depends on it, so the expression must not be rearranged into the textbook
      // c00(1-a)(1-b) + ... form, nor the divisor folded into the terms.
      const double du0 = ui - dI * step;
      const double du1 = ui - (dI + 1.0) * step;
      const double dv0 = vi - dJ * step;
      const double dv1 = vi - (dJ + 1.0) * step;
      const double t1 = (du1 * c00) * dv1;
      const double t2 = ((-c10) * du0) * dv1;
      const double t3 = (du0 * c11) * dv0;
      const double t4 = ((-c01) * du1) * dv0;
      const double divisor = step * step;
      r = (((t1 + t2) + t3) + t4) / divisor;
    }
    cop[i] = r / ncell;
  }
}

void interpcopR(std::span<const double> xval, std::span<const double> yval,
                std::span<const int32_t> yrank, int32_t nval, std::span<const double> u,
                std::span<const double> v, int32_t npts, std::span<double> cop) {
  interpcopRWith(common::chosenForm<cornerCountingForms>().fn, xval, yval, yrank, nval, u, v, npts,
                 cop);
}

}  // namespace cumulon_core
