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

// Each form's operations carry the target attribute of its instruction set, so that one build
// holds every form and the processor picks among them at run time; the body they share is
// cumulative_sum_loop.inc.

namespace avx512 {
#define CUMULON_TARGET COMMON_TARGET_AVX512F
struct Ops {
  using V = __m512i;
  static constexpr std::size_t kLanes = 16;
  static constexpr bool kMaskedTail = true;
  CUMULON_TARGET static V zero() { return _mm512_setzero_si512(); }
  CUMULON_TARGET static V load(const std::int32_t *p) { return _mm512_loadu_si512(p); }
  CUMULON_TARGET static void store(std::int32_t *p, V x) { _mm512_storeu_si512(p, x); }
  CUMULON_TARGET static V add(V a, V b) { return _mm512_add_epi32(a, b); }
  // The running sum within the register: lane l ends as x[0] + ... + x[l]. (Lanes are moved
  // up by 1, 2, 4 and 8 with the lanes below zeroed by the mask.)
  CUMULON_TARGET static V prefix(V x) {
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFE, x, x, 15));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFC, x, x, 14));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFF0, x, x, 12));
    return _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFF00, x, x, 8));
  }
  // The last lane in every lane.
  CUMULON_TARGET static V lastLane(V x) {
    return _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_set1_epi32(15), x);
  }
  CUMULON_TARGET static __mmask16 firstLanes(std::size_t count) {
    return static_cast<__mmask16>((1u << count) - 1u);
  }
  CUMULON_TARGET static V loadFirst(__mmask16 lanes, const std::int32_t *p) {
    return _mm512_maskz_loadu_epi32(lanes, p);
  }
  CUMULON_TARGET static void storeFirst(__mmask16 lanes, std::int32_t *p, V x) {
    _mm512_mask_storeu_epi32(p, lanes, x);
  }
};
#include "cumulative_sum_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx512

namespace avx2 {
#define CUMULON_TARGET __attribute__((target("avx2")))
struct Ops {
  using V = __m256i;
  static constexpr std::size_t kLanes = 8;
  static constexpr bool kMaskedTail = false;
  CUMULON_TARGET static V zero() { return _mm256_setzero_si256(); }
  CUMULON_TARGET static V load(const std::int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  CUMULON_TARGET static void store(std::int32_t *p, V x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
  }
  CUMULON_TARGET static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  // Within each half of 4 rows, then the low half's total into the high half.
  CUMULON_TARGET static V prefix(V x) {
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    const __m256i lowTotal = _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3);
    return _mm256_add_epi32(
        x, _mm256_blend_epi32(zero(), _mm256_permutevar8x32_epi32(x, lowTotal), 0xF0));
  }
  CUMULON_TARGET static V lastLane(V x) {
    return _mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(7));
  }
  CUMULON_TARGET static std::int32_t firstLane(V x) { return _mm256_cvtsi256_si32(x); }
};
#include "cumulative_sum_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx2

#endif  // COMMON_X86

constexpr common::VectorForm<CumulativeSum> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f, avx512::cumulativeSum<avx512::Ops>},
    {"avx2", common::kAvx2, avx2::cumulativeSum<avx2::Ops>},
#endif
    {"plain", 0, cumulativeSumPlain},
};

}  // namespace

std::span<const common::VectorForm<CumulativeSum>> cumulativeSumForms() {
  return kForms;
}

}  // namespace cumulon_core
