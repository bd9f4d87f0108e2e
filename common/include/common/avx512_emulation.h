// The emulated build's AVX-512 (CUMULON_EMULATE_AVX512, cmake/EmulateAvx512.cmake): included
// ahead of every source of both libraries, so that the AVX-512 forms compile against SIMDe's
// portable code and run, and are tested against the plain forms, on a processor without
// AVX-512. Never part of a normal build.
//
// GCC's own <immintrin.h> comes first: its AVX-512 types (__m512d, __m512i, __mmask8) are then
// the ones SIMDe works on, and its AVX2 intrinsics, which the forms mix in, stay the real
// ones. Only the AVX-512F names are redirected to SIMDe; an AVX-512 intrinsic that neither
// SIMDe nor this file supplies stays GCC's, which does not compile in a function without the
// AVX-512 target: a gap shows at build time, never as a zmm instruction at run time.
//
// What the forms rely on must be exact per lane: one IEEE rounding for each add, subtract,
// multiply, divide and square root (SIMDe's vector arithmetic on SSE2), a multiply-add fused
// into one rounding (SIMDe 0.7.4's rounds twice: replaced below), and masked loads, stores
// and gathers that touch no element of a lane outside the mask (the forms read tails and
// rank-indexed elements under masks that keep them inside the caller's vectors). The
// intrinsics below are the ones the forms use that SIMDe 0.7.4 lacks (or offers on its own
// 256-bit type only, not GCC's), written lane by lane after their documented semantics
// (tests/emulation/test_avx512_emulation.cpp).
#pragma once

#if !defined(COMMON_EMULATE_AVX512)
#error "common/avx512_emulation.h is for the emulated AVX-512 build only"
#endif

#include <immintrin.h>

#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common::emulation {

// The lanes of a register of `Bytes` bytes as an array, and back. (By address: a vector type
// as a template argument loses its attributes.)
template <typename Lane, std::size_t Bytes>
struct Lanes {
  Lane at[Bytes / sizeof(Lane)] = {};
  static constexpr std::size_t kCount = Bytes / sizeof(Lane);
  Lanes() = default;
  explicit Lanes(const void *r) { std::memcpy(at, r, Bytes); }
  template <typename Register>
  Register as() const {
    static_assert(sizeof(Register) == Bytes);
    Register r;
    std::memcpy(&r, at, Bytes);
    return r;
  }
};

inline bool selected(unsigned mask, std::size_t lane) {
  return ((mask >> lane) & 1u) != 0;
}

// The fused multiply-add: a * b + c with one rounding, lane by lane.
inline __m512d fmaddPd(__m512d a, __m512d b, __m512d c) {
  const Lanes<double, 64> x(&a), y(&b), z(&c);
  Lanes<double, 64> r;
  for (std::size_t l = 0; l < r.kCount; ++l) r.at[l] = std::fma(x.at[l], y.at[l], z.at[l]);
  return r.as<__m512d>();
}

// The square root of the selected lanes, zero elsewhere: SSE2's sqrtpd on each quarter, the
// processor's own correctly rounded root (and its NaN for a negative lane).
inline __m512d maskzSqrtPd(__mmask8 k, __m512d a) {
  Lanes<double, 64> r(&a);
  for (std::size_t q = 0; q < r.kCount; q += 2)
    _mm_storeu_pd(&r.at[q], _mm_sqrt_pd(_mm_loadu_pd(&r.at[q])));
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (!selected(k, l)) r.at[l] = 0.0;
  return r.as<__m512d>();
}

// The concatenation hi:lo (lo the lower half) shifted down by `shift` lanes of the element
// type, the low half kept; zero in the lanes outside the mask.
template <typename Lane>
inline __m512i maskzAlignr(unsigned k, __m512i hi, __m512i lo, int shift) {
  const Lanes<Lane, 64> h(&hi), l(&lo);
  Lanes<Lane, 64> r;
  constexpr std::size_t n = r.kCount;
  const std::size_t s = static_cast<unsigned>(shift) % n;  // the immediate's low bits
  for (std::size_t j = 0; j < n; ++j)
    if (selected(k, j)) r.at[j] = j + s < n ? l.at[j + s] : h.at[j + s - n];
  return r.template as<__m512i>();
}

inline __m512i maskzAlignrEpi32(__mmask16 k, __m512i hi, __m512i lo, int shift) {
  return maskzAlignr<std::int32_t>(k, hi, lo, shift);
}

inline __m512i maskzAlignrEpi64(__mmask8 k, __m512i hi, __m512i lo, int shift) {
  return maskzAlignr<std::int64_t>(k, hi, lo, shift);
}

// Gathers: base + index * scale (index sign-extended) for each selected lane, `src` elsewhere;
// an unselected lane's address is neither formed nor read.
inline __m512d maskI32GatherPd(__m512d src, __mmask8 k, __m256i index, const void *base,
                               int scale) {
  const Lanes<std::int32_t, 32> at(&index);
  Lanes<double, 64> r(&src);
  const auto *bytes = static_cast<const unsigned char *>(base);
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l))
      std::memcpy(&r.at[l], bytes + static_cast<std::ptrdiff_t>(at.at[l]) * scale, sizeof(double));
  return r.as<__m512d>();
}

inline __m512i maskI64GatherEpi64(__m512i src, __mmask8 k, __m512i index, const void *base,
                                  int scale) {
  const Lanes<std::int64_t, 64> at(&index);
  Lanes<std::int64_t, 64> r(&src);
  const auto *bytes = static_cast<const unsigned char *>(base);
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l))
      std::memcpy(&r.at[l], bytes + static_cast<std::ptrdiff_t>(at.at[l]) * scale,
                  sizeof(std::int64_t));
  return r.as<__m512i>();
}

// Masked loads and stores: only the selected lanes' elements are read or written.
template <typename Lane, std::size_t Bytes>
inline Lanes<Lane, Bytes> maskzLoadu(unsigned k, const void *p) {
  Lanes<Lane, Bytes> r;
  const auto *bytes = static_cast<const unsigned char *>(p);
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l)) std::memcpy(&r.at[l], bytes + l * sizeof(Lane), sizeof(Lane));
  return r;
}

template <typename Lane, std::size_t Bytes>
inline void maskStoreu(void *p, unsigned k, const Lanes<Lane, Bytes> &x) {
  auto *bytes = static_cast<unsigned char *>(p);
  for (std::size_t l = 0; l < x.kCount; ++l)
    if (selected(k, l)) std::memcpy(bytes + l * sizeof(Lane), &x.at[l], sizeof(Lane));
}

inline __m512i maskzLoaduEpi32(__mmask16 k, const void *p) {
  return maskzLoadu<std::int32_t, 64>(k, p).as<__m512i>();
}

inline __m512d maskzLoaduPd(__mmask8 k, const void *p) {
  return maskzLoadu<double, 64>(k, p).as<__m512d>();
}

inline void maskStoreuEpi32(void *p, __mmask16 k, __m512i a) {
  maskStoreu(p, k, Lanes<std::int32_t, 64>(&a));
}

inline void mask256StoreuEpi32(void *p, __mmask8 k, __m256i a) {
  maskStoreu(p, k, Lanes<std::int32_t, 32>(&a));
}

// The 256-bit forms of AVX-512VL on 32-bit lanes: `src` in the lanes outside the mask.
inline __m256i mask256Set1Epi32(__m256i src, __mmask8 k, int a) {
  Lanes<std::int32_t, 32> r(&src);
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l)) r.at[l] = a;
  return r.as<__m256i>();
}

inline __m256i mask256AddEpi32(__m256i src, __mmask8 k, __m256i a, __m256i b) {
  const Lanes<std::uint32_t, 32> x(&a), y(&b);
  Lanes<std::uint32_t, 32> r(&src);
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l)) r.at[l] = x.at[l] + y.at[l];  // wraps, as the instruction does
  return r.as<__m256i>();
}

// Conversions of the selected lanes, zero elsewhere.
inline __m512d maskzCvtepi32Pd(__mmask8 k, __m256i a) {
  const Lanes<std::int32_t, 32> x(&a);
  Lanes<double, 64> r;
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l)) r.at[l] = static_cast<double>(x.at[l]);  // exact
  return r.as<__m512d>();
}

inline __m256i maskzCvtepi64Epi32(__mmask8 k, __m512i a) {
  const Lanes<std::uint64_t, 64> x(&a);
  Lanes<std::uint32_t, 32> r;
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l)) r.at[l] = static_cast<std::uint32_t>(x.at[l]);  // the low half
  return r.as<__m256i>();
}

// A left shift of the selected 64-bit lanes, zero elsewhere; a count above 63 gives zero.
inline __m512i maskzSlliEpi64(__mmask8 k, __m512i a, unsigned count) {
  const Lanes<std::uint64_t, 64> x(&a);
  Lanes<std::uint64_t, 64> r;
  for (std::size_t l = 0; l < r.kCount; ++l)
    if (selected(k, l) && count < 64) r.at[l] = x.at[l] << count;
  return r.as<__m512i>();
}

// The instructions wrap around; SIMDe adds and subtracts signed lanes, which
// UndefinedBehaviorSanitizer reports where the exp replica's exponent bits pass 2^63.
inline __m512i addEpi64(__m512i a, __m512i b) {
  const Lanes<std::uint64_t, 64> x(&a), y(&b);
  Lanes<std::uint64_t, 64> r;
  for (std::size_t l = 0; l < r.kCount; ++l) r.at[l] = x.at[l] + y.at[l];
  return r.as<__m512i>();
}

inline __m512i subEpi64(__m512i a, __m512i b) {
  const Lanes<std::uint64_t, 64> x(&a), y(&b);
  Lanes<std::uint64_t, 64> r;
  for (std::size_t l = 0; l < r.kCount; ++l) r.at[l] = x.at[l] - y.at[l];
  return r.as<__m512i>();
}

}  // namespace common::emulation

// The intrinsics' own names, as SIMDe's aliases take them: what the forms call.
// NOLINTBEGIN(bugprone-reserved-identifier)
#undef _mm512_fmadd_pd
#define _mm512_fmadd_pd(a, b, c) ::common::emulation::fmaddPd((a), (b), (c))
#define _mm512_maskz_sqrt_pd(k, a) ::common::emulation::maskzSqrtPd((k), (a))
// SIMDe's compare takes its predicate as a constant: a macro, so that it stays one.
#define _mm512_mask_cmp_pd_mask(k, a, b, p) \
  static_cast<__mmask8>((k)&simde_mm512_cmp_pd_mask((a), (b), (p)))
#define _mm512_maskz_alignr_epi32(k, a, b, s) \
  ::common::emulation::maskzAlignrEpi32((k), (a), (b), (s))
#define _mm512_maskz_alignr_epi64(k, a, b, s) \
  ::common::emulation::maskzAlignrEpi64((k), (a), (b), (s))
#define _mm512_mask_i32gather_pd(src, k, i, p, s) \
  ::common::emulation::maskI32GatherPd((src), (k), (i), (p), (s))
#define _mm512_mask_i64gather_epi64(src, k, i, p, s) \
  ::common::emulation::maskI64GatherEpi64((src), (k), (i), (p), (s))
#define _mm512_maskz_loadu_epi32(k, p) ::common::emulation::maskzLoaduEpi32((k), (p))
#define _mm512_maskz_loadu_pd(k, p) ::common::emulation::maskzLoaduPd((k), (p))
#define _mm512_mask_storeu_epi32(p, k, a) ::common::emulation::maskStoreuEpi32((p), (k), (a))
#define _mm256_mask_storeu_epi32(p, k, a) ::common::emulation::mask256StoreuEpi32((p), (k), (a))
#define _mm256_mask_set1_epi32(src, k, a) ::common::emulation::mask256Set1Epi32((src), (k), (a))
#define _mm256_mask_add_epi32(src, k, a, b) \
  ::common::emulation::mask256AddEpi32((src), (k), (a), (b))
#define _mm512_maskz_cvtepi32_pd(k, a) ::common::emulation::maskzCvtepi32Pd((k), (a))
#define _mm512_maskz_cvtepi64_epi32(k, a) ::common::emulation::maskzCvtepi64Epi32((k), (a))
#define _mm512_maskz_slli_epi64(k, a, n) ::common::emulation::maskzSlliEpi64((k), (a), (n))
#undef _mm512_add_epi64
#define _mm512_add_epi64(a, b) ::common::emulation::addEpi64((a), (b))
#undef _mm512_sub_epi64
#define _mm512_sub_epi64(a, b) ::common::emulation::subEpi64((a), (b))
// NOLINTEND(bugprone-reserved-identifier)
