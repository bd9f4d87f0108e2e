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

// The vector forms take several visited samples at once and turn the cascade into masks:
// with xa, xb the tests of X against xval[I] and xval[I + 1], and ya, yb those of Y against
// yval[J] and yval[J + 1], the table's first matching row
//   row 1 (xa, ya): c00, c10, c01, c11    row 2 (xa, yb): c01, c11
//   row 3 (xb, ya): c10, c11              row 4 (xb, yb): c11
// adds to c00 when xa ya, to c01 when xa (ya or yb), to c10 when (xa or xb) ya and to c11
// when (xa or xb) (ya or yb), whatever the thresholds' order: the same counts. The second
// coordinate is gathered only in lanes whose rank lies inside the vector, and only for
// groups where some X test holds (a group where none does adds nothing: on the sorted first
// coordinates of the expected layout that is every group past the cell, and the branch is
// predicted). Reading Y for a lane whose X tests failed changes nothing: the lane's outcome
// is masked by them.

__attribute__((target("avx2"))) inline __m256d notAbove4(__m256d v, __m256d t) {
  return _mm256_cmp_pd(v, t, _CMP_NGT_UQ);
}

// Ranks inside 0 .. nval - 1, as 64-bit lane masks, and the second coordinates there.
__attribute__((target("avx2"))) inline __m256d gatherSecond4(const SampleView &s, int32_t j,
                                                             __m256d &valid) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.yrank + j));
  const __m128i inside =
      _mm_and_si128(_mm_cmpgt_epi32(r, _mm_set1_epi32(-1)),
                    _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(s.nval)), r));
  valid = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(inside));
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), s.yval, r, valid, 8);
}

__attribute__((target("avx2"))) inline std::uint32_t laneSum4(__m256i v) {
  // Each lane holds a count below 2^31.
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(s, _mm_unpackhi_epi64(s, s))));
}

// A mask lane is all ones (-1): subtracting it counts one.
__attribute__((target("avx2"))) inline __m256i countIn(__m256i acc, __m256d mask) {
  return _mm256_sub_epi64(acc, _mm256_castpd_si256(mask));
}

__attribute__((target("avx2"))) void interiorAvx2(const SampleView &s, const CellThresholds &t,
                                                  int32_t jLast, std::uint32_t *counts) {
  const __m256d xI = _mm256_set1_pd(t.xI), xI1 = _mm256_set1_pd(t.xI1);
  const __m256d yJ = _mm256_set1_pd(t.yJ), yJ1 = _mm256_set1_pd(t.yJ1);
  __m256i a00 = _mm256_setzero_si256(), a10 = a00, a01 = a00, a11 = a00;
  int32_t j = 1;
  for (; j <= jLast - 3; j += 4) {
    const __m256d x = _mm256_loadu_pd(s.xval + j);
    const __m256d xa = notAbove4(x, xI);
    const __m256d xab = _mm256_or_pd(xa, notAbove4(x, xI1));
    if (_mm256_movemask_pd(xab) == 0) continue;
    __m256d valid;
    const __m256d y = gatherSecond4(s, j, valid);
    const __m256d ya = _mm256_and_pd(valid, notAbove4(y, yJ));
    const __m256d yab = _mm256_or_pd(ya, _mm256_and_pd(valid, notAbove4(y, yJ1)));
    a00 = countIn(a00, _mm256_and_pd(xa, ya));
    a10 = countIn(a10, _mm256_and_pd(xab, ya));
    a01 = countIn(a01, _mm256_and_pd(xa, yab));
    a11 = countIn(a11, _mm256_and_pd(xab, yab));
  }
  std::uint32_t tail[4];
  // The last samples, fewer than four, by the plain loop from j on.
  const SampleView rest{s.xval + (j - 1), s.yval, s.yrank + (j - 1), s.nval};
  interiorPlain(rest, t, jLast - j + 1, tail);
  counts[0] = laneSum4(a00) + tail[0];
  counts[1] = laneSum4(a10) + tail[1];
  counts[2] = laneSum4(a01) + tail[2];
  counts[3] = laneSum4(a11) + tail[3];
}

__attribute__((target("avx2"))) void edgeYAvx2(const SampleView &s, double yJs, double yJ1s,
                                               int32_t jLast, std::uint32_t *counts) {
  const __m256d yJ = _mm256_set1_pd(yJs), yJ1 = _mm256_set1_pd(yJ1s);
  __m256i a0 = _mm256_setzero_si256(), a1 = a0;
  int32_t j = 1;
  for (; j <= jLast - 3; j += 4) {
    __m256d valid;
    const __m256d y = gatherSecond4(s, j, valid);
    const __m256d ya = _mm256_and_pd(valid, notAbove4(y, yJ));
    a0 = countIn(a0, ya);
    a1 = countIn(a1, _mm256_or_pd(ya, _mm256_and_pd(valid, notAbove4(y, yJ1))));
  }
  std::uint32_t tail[2];
  const SampleView rest{s.xval + (j - 1), s.yval, s.yrank + (j - 1), s.nval};
  edgeYPlain(rest, yJs, yJ1s, jLast - j + 1, tail);
  counts[0] = laneSum4(a0) + tail[0];
  counts[1] = laneSum4(a1) + tail[1];
}

__attribute__((target("avx2"))) void edgeXAvx2(const SampleView &s, double xIs, double xI1s,
                                               int32_t jLast, std::uint32_t *counts) {
  const __m256d xI = _mm256_set1_pd(xIs), xI1 = _mm256_set1_pd(xI1s);
  __m256i a0 = _mm256_setzero_si256(), a1 = a0;
  int32_t j = 1;
  for (; j <= jLast - 3; j += 4) {
    const __m256d x = _mm256_loadu_pd(s.xval + j);
    const __m256d xa = notAbove4(x, xI);
    a0 = countIn(a0, xa);
    a1 = countIn(a1, _mm256_or_pd(xa, notAbove4(x, xI1)));
  }
  std::uint32_t tail[2];
  const SampleView rest{s.xval + (j - 1), s.yval, s.yrank + (j - 1), s.nval};
  edgeXPlain(rest, xIs, xI1s, jLast - j + 1, tail);
  counts[0] = laneSum4(a0) + tail[0];
  counts[1] = laneSum4(a1) + tail[1];
}

// AVX-512: eight samples at a time, the tail as one more group under a mask (masked lanes
// are neither loaded nor gathered).

COMMON_TARGET_AVX512F inline __mmask8 lanesFrom(int32_t j, int32_t jLast) {
  const int32_t left = jLast - j + 1;  // >= 1
  return static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1u);
}

COMMON_TARGET_AVX512F_POPCNT inline __m512d gatherSecond8(const SampleView &s, int32_t j,
                                                          __mmask8 lanes, __mmask8 &valid) {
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

COMMON_TARGET_AVX512F inline __mmask8 notAbove8(__mmask8 lanes, __m512d v, __m512d t) {
  return _mm512_mask_cmp_pd_mask(lanes, v, t, _CMP_NGT_UQ);
}

COMMON_TARGET_AVX512F_POPCNT inline std::uint32_t ones(__mmask8 m) {
  return static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(m)));
}

COMMON_TARGET_AVX512F_POPCNT void interiorAvx512(const SampleView &s, const CellThresholds &t,
                                                 int32_t jLast, std::uint32_t *counts) {
  const __m512d xI = _mm512_set1_pd(t.xI), xI1 = _mm512_set1_pd(t.xI1);
  const __m512d yJ = _mm512_set1_pd(t.yJ), yJ1 = _mm512_set1_pd(t.yJ1);
  std::uint32_t c00 = 0, c10 = 0, c01 = 0, c11 = 0;
  for (int32_t j = 1; j <= jLast; j += 8) {
    const __mmask8 lanes = lanesFrom(j, jLast);
    const __m512d x = _mm512_maskz_loadu_pd(lanes, s.xval + j);
    const __mmask8 xa = notAbove8(lanes, x, xI);
    const auto xab = static_cast<__mmask8>(xa | notAbove8(lanes, x, xI1));
    if (xab == 0) continue;
    __mmask8 valid;
    const __m512d y = gatherSecond8(s, j, lanes, valid);
    const __mmask8 ya = notAbove8(valid, y, yJ);
    const auto yab = static_cast<__mmask8>(ya | notAbove8(valid, y, yJ1));
    c00 += ones(static_cast<__mmask8>(xa & ya));
    c10 += ones(static_cast<__mmask8>(xab & ya));
    c01 += ones(static_cast<__mmask8>(xa & yab));
    c11 += ones(static_cast<__mmask8>(xab & yab));
  }
  counts[0] = c00;
  counts[1] = c10;
  counts[2] = c01;
  counts[3] = c11;
}

COMMON_TARGET_AVX512F_POPCNT void edgeYAvx512(const SampleView &s, double yJs, double yJ1s,
                                              int32_t jLast, std::uint32_t *counts) {
  const __m512d yJ = _mm512_set1_pd(yJs), yJ1 = _mm512_set1_pd(yJ1s);
  std::uint32_t c0 = 0, c1 = 0;
  for (int32_t j = 1; j <= jLast; j += 8) {
    __mmask8 valid;
    const __m512d y = gatherSecond8(s, j, lanesFrom(j, jLast), valid);
    const __mmask8 ya = notAbove8(valid, y, yJ);
    c0 += ones(ya);
    c1 += ones(static_cast<__mmask8>(ya | notAbove8(valid, y, yJ1)));
  }
  counts[0] = c0;
  counts[1] = c1;
}

COMMON_TARGET_AVX512F_POPCNT void edgeXAvx512(const SampleView &s, double xIs, double xI1s,
                                              int32_t jLast, std::uint32_t *counts) {
  const __m512d xI = _mm512_set1_pd(xIs), xI1 = _mm512_set1_pd(xI1s);
  std::uint32_t c0 = 0, c1 = 0;
  for (int32_t j = 1; j <= jLast; j += 8) {
    const __mmask8 lanes = lanesFrom(j, jLast);
    const __m512d x = _mm512_maskz_loadu_pd(lanes, s.xval + j);
    const __mmask8 xa = notAbove8(lanes, x, xI);
    c0 += ones(xa);
    c1 += ones(static_cast<__mmask8>(xa | notAbove8(lanes, x, xI1)));
  }
  counts[0] = c0;
  counts[1] = c1;
}

#endif  // COMMON_X86

constexpr common::VectorForm<CornerCounting> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f | common::kPopcnt, {interiorAvx512, edgeYAvx512, edgeXAvx512}},
    {"avx2", common::kAvx2, {interiorAvx2, edgeYAvx2, edgeXAvx2}},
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
