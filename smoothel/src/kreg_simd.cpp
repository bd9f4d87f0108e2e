#include "kreg_simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vector_exp.h"
#include "vector_exp_lanes.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KREG_X86 1
#include <immintrin.h>

#include "common/avx512_target.h"
#endif

namespace smoothel {
namespace {

// The stack buffer of one block of prediction points, transposed: 16 KiB whatever the call.
// Blocks whose coordinates do not fit it are read from the rows instead.
constexpr std::size_t kBlockDoubles = 2048;

#if defined(KREG_X86)
// Whether the uniform kernel's test can be read off q. t = root(q) / scale (or q / scale) is a
// chain of correctly rounded operations, each monotone in q when the scale is > 0 (+infinity
// included), so {q >= 0 : t < 1} is a stretch [0, limit) of the doubles. With a scale of 0,
// -0 (sqrt(-0) is -0: t = -infinity for every q > 0) or NaN it is not, and the loop forms t.
bool uniformHasLimit(const PairProblem &p) {
  return p.scale > 0.0;
}

#endif  // KREG_X86

}  // namespace

#if defined(KREG_X86)

// Every function below carries the target attribute of its instruction set, so that one
// build holds all three loops and the processor picks among them at run time; the rest of
// the library stays plain x86 (SSE2 on both 32 and 64 bits) and runs anywhere. The loops use
// single IEEE operations only: no fused multiply-add, whatever the target offers (the AVX2
// target names FMA for the fused exp replica alone, vector_exp_lanes.h, and
// -ffp-contract=off keeps the compiler from fusing anything else).
//
// Where two NaNs meet in an addition or a multiplication, x86 returns the first source
// operand's NaN (sign and payload). The compiler treats both operations as commutative and
// may put either operand first, so for the sums, whose operands can both be NaN, the order is
// fixed in assembly: *KeepingFirstNaN(a, b) returns a's NaN, as GCC's code for the plain
// loop does for its running sums (q, A and W keep theirs) and for the product of a weight
// and a response (the response's NaN). C itself fixes no NaN payload (another compiler's
// plain loop may keep the other NaN), so the tests hold a NaN estimate equal to any NaN;
// the fixed order only keeps this loop's NaNs the same from build to build.

namespace sse2 {
#define KREG_TARGET __attribute__((target("sse2")))
struct Ops {
  using V = __m128d;
  static constexpr int kLanes = 2;
  KREG_TARGET static V zero() { return _mm_setzero_pd(); }
  KREG_TARGET static V set1(double v) { return _mm_set1_pd(v); }
  KREG_TARGET static V load(const double *p) { return _mm_load_pd(p); }
  KREG_TARGET static void store(double *p, V v) { _mm_store_pd(p, v); }
  KREG_TARGET static V add(V a, V b) { return _mm_add_pd(a, b); }
  KREG_TARGET static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  KREG_TARGET static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  KREG_TARGET static V addKeepingFirstNaN(V a, V b) {
    asm("addpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
  KREG_TARGET static V mulKeepingFirstNaN(V a, V b) {
    asm("mulpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
  KREG_TARGET static V div(V a, V b) { return _mm_div_pd(a, b); }
  KREG_TARGET static V sqrt(V a) { return _mm_sqrt_pd(a); }
  // f where t < 1 (ordered: false for NaN), +0.0 elsewhere.
  KREG_TARGET static V belowOne(V t, V f) { return _mm_and_pd(_mm_cmplt_pd(t, set1(1.0)), f); }
  // f where a < limit (ordered: false for NaN), +0.0 elsewhere.
  KREG_TARGET static V selectBelow(V a, V limit, V f) {
    return _mm_and_pd(_mm_cmplt_pd(a, limit), f);
  }
  KREG_TARGET static V gather(const double *const *rows, std::size_t k) {
    return _mm_set_pd(rows[1][k], rows[0][k]);
  }
};
constexpr int kUnrollWide = 4;
#include "kreg_simd_loop.inc"
#undef KREG_TARGET
}  // namespace sse2

namespace avx2 {
#define KREG_TARGET __attribute__((target("avx2,fma")))
struct Ops {
  using V = __m256d;
  static constexpr int kLanes = 4;
  KREG_TARGET static V zero() { return _mm256_setzero_pd(); }
  KREG_TARGET static V set1(double v) { return _mm256_set1_pd(v); }
  KREG_TARGET static V load(const double *p) { return _mm256_load_pd(p); }
  KREG_TARGET static void store(double *p, V v) { _mm256_store_pd(p, v); }
  KREG_TARGET static V add(V a, V b) { return _mm256_add_pd(a, b); }
  KREG_TARGET static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  KREG_TARGET static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  KREG_TARGET static V addKeepingFirstNaN(V a, V b) {
    V r;
    asm("vaddpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
  }
  KREG_TARGET static V mulKeepingFirstNaN(V a, V b) {
    V r;
    asm("vmulpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
  }
  KREG_TARGET static V div(V a, V b) { return _mm256_div_pd(a, b); }
  KREG_TARGET static V sqrt(V a) { return _mm256_sqrt_pd(a); }
  KREG_TARGET static V belowOne(V t, V f) {
    return _mm256_and_pd(_mm256_cmp_pd(t, set1(1.0), _CMP_LT_OQ), f);
  }
  KREG_TARGET static V selectBelow(V a, V limit, V f) {
    return _mm256_and_pd(_mm256_cmp_pd(a, limit, _CMP_LT_OQ), f);
  }
  KREG_TARGET static V gather(const double *const *rows, std::size_t k) {
    return _mm256_set_pd(rows[3][k], rows[2][k], rows[1][k], rows[0][k]);
  }
};
constexpr int kUnrollWide = 4;
#define KREG_EXP_REPLICA 1
#include "kreg_simd_loop.inc"
#undef KREG_EXP_REPLICA
#undef KREG_TARGET
}  // namespace avx2

namespace avx512 {
#define KREG_TARGET COMMON_TARGET_AVX512F
struct Ops {
  using V = __m512d;
  static constexpr int kLanes = 8;
  KREG_TARGET static V zero() { return _mm512_setzero_pd(); }
  KREG_TARGET static V set1(double v) { return _mm512_set1_pd(v); }
  KREG_TARGET static V load(const double *p) { return _mm512_load_pd(p); }
  KREG_TARGET static void store(double *p, V v) { _mm512_store_pd(p, v); }
  KREG_TARGET static V add(V a, V b) { return _mm512_add_pd(a, b); }
  KREG_TARGET static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  KREG_TARGET static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
#if defined(COMMON_EMULATE_AVX512)
  // The emulated build has no zmm registers: SSE2's instruction on each quarter, which keeps
  // the first operand's NaN the same way.
  template <typename Quarter>
  KREG_TARGET static V byQuarters(V a, V b, Quarter op) {
    __m128d x[4], y[4];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    for (int q = 0; q < 4; ++q) x[q] = op(x[q], y[q]);
    std::memcpy(&a, x, sizeof a);
    return a;
  }
  KREG_TARGET static V addKeepingFirstNaN(V a, V b) {
    return byQuarters(a, b, sse2::Ops::addKeepingFirstNaN);
  }
  KREG_TARGET static V mulKeepingFirstNaN(V a, V b) {
    return byQuarters(a, b, sse2::Ops::mulKeepingFirstNaN);
  }
#else
  KREG_TARGET static V addKeepingFirstNaN(V a, V b) {
    V r;
    asm("vaddpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
  }
  KREG_TARGET static V mulKeepingFirstNaN(V a, V b) {
    V r;
    asm("vmulpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
  }
#endif
  KREG_TARGET static V div(V a, V b) {
    return _mm512_div_pd(a, b);
  }
  // The all-lanes form of the square root trips a false uninitialised-value warning in
  // GCC 12's header; with every lane selected this is the same instruction.
  KREG_TARGET static V sqrt(V a) {
    return _mm512_maskz_sqrt_pd(static_cast<__mmask8>(0xFF), a);
  }
  KREG_TARGET static V belowOne(V t, V f) {
    return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(t, set1(1.0), _CMP_LT_OQ), f);
  }
  KREG_TARGET static V selectBelow(V a, V limit, V f) {
    return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, limit, _CMP_LT_OQ), f);
  }
  KREG_TARGET static V gather(const double *const *rows, std::size_t k) {
    return _mm512_set_pd(rows[7][k], rows[6][k], rows[5][k], rows[4][k], rows[3][k], rows[2][k],
                         rows[1][k], rows[0][k]);
  }
};
constexpr int kUnrollWide = 2;
#define KREG_EXP_REPLICA 1
#include "kreg_simd_loop.inc"
#undef KREG_EXP_REPLICA
#undef KREG_TARGET
}  // namespace avx512

#endif  // KREG_X86

namespace {

// The plain loop as a form: the exp form does not reach it (it calls the C library's exp).
std::size_t scalarPairs(const PairProblem &problem, ExpForm) {
  return kregScalarPairs(problem);
}

// The forms in order of preference, the plain loop last (common/vector_forms.h).
constexpr common::VectorForm<PairForm> kForms[] = {
#if defined(KREG_X86)
    {"avx512", common::kAvx512f, avx512::kregPairs},
    // The AVX2 loop takes the Gaussian kernel's exp with FMA where the C library has it.
    {"avx2", common::kAvx2 | common::kFma, avx2::kregPairs},
    {"sse2", common::kSse2, sse2::kregPairs},
#endif
    {"scalar", 0, scalarPairs},
};

}  // namespace

std::span<const common::VectorForm<PairForm>> kregPairForms() {
  return kForms;
}

const common::VectorForm<PairForm> *kregPairForm(std::string_view name) {
  for (const auto &form : kForms)
    if (name == form.name) return &form;
  return nullptr;
}

const common::VectorForm<PairForm> &chosenPairForm() {
  return common::chosenForm<kregPairForms>();
}

std::size_t kregVectorPairs(const PairProblem &problem) {
  return chosenPairForm().fn(problem, vectorExpForm());
}

}  // namespace smoothel
