#include "rho_rows.h"

#if defined(COMMON_X86)
#include <immintrin.h>

#include "common/avx512_target.h"
#endif

namespace cumulon_core {

namespace {

// Columns j .. n - 1 of a row step, one at a time: the column's count first, then its term
// added to the sum. The plain form is this from column 0; the vector forms finish their row
// with it.
double rowFrom(std::size_t j, std::int32_t *row, std::size_t n, std::size_t first, double di,
               double dn, double N, double sum) {
  for (; j < n; ++j) {
    if (j >= first) ++row[j];
    const auto dj = static_cast<double>(j + 1);
    sum = (static_cast<double>(row[j]) / dn - di * dj / N) + sum;
  }
  return sum;
}

}  // namespace

double rhoRowPlain(std::int32_t *row, std::size_t n, std::size_t first, double di, double dn,
                   double N, double sum) {
  return rowFrom(0, row, n, first, di, dn, N, sum);
}

#if defined(COMMON_X86)
namespace {

// Each form's operations carry the target attribute of its instruction set; the body they
// share is rho_rows_loop.inc.

namespace avx512 {
#define CUMULON_TARGET COMMON_TARGET_AVX512F
struct Ops {
  using V = __m512d;
  static constexpr std::size_t kLanes = 8;
  CUMULON_TARGET static V set1(double v) { return _mm512_set1_pd(v); }
  CUMULON_TARGET static V firstColumns() {
    return _mm512_setr_pd(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0);
  }
  // The zero-masked conversion with every lane selected: the same instruction as the
  // unmasked one, which trips a false uninitialised-value warning in GCC 12's header.
  CUMULON_TARGET static V loadConverted(const std::int32_t *p) {
    const __m256i counts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    return _mm512_maskz_cvtepi32_pd(static_cast<__mmask8>(0xFF), counts);
  }
  CUMULON_TARGET static void store(double *p, V v) { _mm512_store_pd(p, v); }
  CUMULON_TARGET static V add(V a, V b) { return _mm512_add_pd(a, b); }
  CUMULON_TARGET static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  CUMULON_TARGET static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  CUMULON_TARGET static V div(V a, V b) { return _mm512_div_pd(a, b); }
};
#include "rho_rows_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx512

namespace avx2 {
#define CUMULON_TARGET __attribute__((target("avx2")))
struct Ops {
  using V = __m256d;
  static constexpr std::size_t kLanes = 4;
  CUMULON_TARGET static V set1(double v) { return _mm256_set1_pd(v); }
  CUMULON_TARGET static V firstColumns() { return _mm256_setr_pd(1.0, 2.0, 3.0, 4.0); }
  CUMULON_TARGET static V loadConverted(const std::int32_t *p) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
  }
  CUMULON_TARGET static void store(double *p, V v) { _mm256_store_pd(p, v); }
  CUMULON_TARGET static V add(V a, V b) { return _mm256_add_pd(a, b); }
  CUMULON_TARGET static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  CUMULON_TARGET static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  CUMULON_TARGET static V div(V a, V b) { return _mm256_div_pd(a, b); }
};
#include "rho_rows_loop.inc"
#undef CUMULON_TARGET
}  // namespace avx2

}  // namespace
#endif  // COMMON_X86

namespace {

constexpr common::VectorForm<RhoRowStep> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f, avx512::rowStep<avx512::Ops>},
    {"avx2", common::kAvx2, avx2::rowStep<avx2::Ops>},
#endif
    {"plain", 0, rhoRowPlain},
};

}  // namespace

std::span<const common::VectorForm<RhoRowStep>> rhoRowForms() {
  return kForms;
}

}  // namespace cumulon_core
