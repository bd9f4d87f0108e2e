#include "cumulative_sum.h"

#if defined(COMMON_X86)
#include <immintrin.h>

#include "common/avx512_target.h"
#endif

namespace cumulon_core {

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

namespace {

#if defined(COMMON_X86)

// The cumulative sum column by column: S(., c) = S(., c - 1) + the running sum of A(., c)
// down the column. Modulo 2^32 this is the four-term recurrence's result exactly (every sum
// here is an integer sum, and wrapping integer sums may be taken in any order), but the
// running sum is a prefix sum that vector registers form several rows at a time, and the
// column before is still in the cache. A block of A is read before the block of S at the
// same place is written, so the two may be one matrix.

// The running sum of 16 rows within the register: lane l ends as x[0] + ... + x[l].
// (Lanes are moved up by 1, 2, 4 and 8 with the lanes below zeroed by the mask.)
COMMON_TARGET_AVX512F inline __m512i prefix16(__m512i x) {
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFE, x, x, 15));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFC, x, x, 14));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFF0, x, x, 12));
  return _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFF00, x, x, 8));
}

COMMON_TARGET_AVX512F void cumulativeSumAvx512(std::size_t n, const std::int32_t *cells,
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

#endif  // COMMON_X86

constexpr common::VectorForm<CumulativeSum> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f, cumulativeSumAvx512},
    {"avx2", common::kAvx2, cumulativeSumAvx2},
#endif
    {"plain", 0, cumulativeSumPlain},
};

}  // namespace

std::span<const common::VectorForm<CumulativeSum>> cumulativeSumForms() {
  return kForms;
}

}  // namespace cumulon_core
