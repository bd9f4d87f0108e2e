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

// Both vector forms: a block of terms, each lane one j, formed with exactly the operations of
// the plain loop (convert, divide, multiply, divide, subtract, each rounded by itself), then
// stored and added to the sum lane by lane in order of j. The block's row update comes
// first, as in the plain loop, where the whole row is updated before any term is formed.
// j + 1 is carried as a double, exact for every j below 2^53.

COMMON_TARGET_AVX512F double rowAvx512(std::int32_t *row, std::size_t n, std::size_t first,
                                       double di, double dn, double N, double sum) {
  constexpr std::size_t kLanes = 8;
  const __m512d vdn = _mm512_set1_pd(dn);
  const __m512d vdi = _mm512_set1_pd(di);
  const __m512d vN = _mm512_set1_pd(N);
  const __m512d step = _mm512_set1_pd(8.0);
  __m512d dj = _mm512_setr_pd(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0);
  alignas(64) double term[kLanes];
  std::size_t j = 0;
  for (; j + kLanes <= n; j += kLanes) {
    std::int32_t *at = row + j;
    if (j + kLanes > first) {  // some lane lies at or past `first`
      for (std::size_t l = 0; l < kLanes; ++l) at[l] += j + l >= first ? 1 : 0;
    }
    const __m256i counts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    // The zero-masked conversion with every lane selected: the same instruction as the
    // unmasked one, which trips a false uninitialised-value warning in GCC 12's header.
    const __m512d converted = _mm512_maskz_cvtepi32_pd(static_cast<__mmask8>(0xFF), counts);
    const __m512d share = _mm512_div_pd(converted, vdn);
    const __m512d indep = _mm512_div_pd(_mm512_mul_pd(vdi, dj), vN);
    _mm512_store_pd(term, _mm512_sub_pd(share, indep));
    dj = _mm512_add_pd(dj, step);
    for (std::size_t l = 0; l < kLanes; ++l) sum = term[l] + sum;
  }
  return rowFrom(j, row, n, first, di, dn, N, sum);
}

__attribute__((target("avx2"))) double rowAvx2(std::int32_t *row, std::size_t n, std::size_t first,
                                               double di, double dn, double N, double sum) {
  constexpr std::size_t kLanes = 4;
  const __m256d vdn = _mm256_set1_pd(dn);
  const __m256d vdi = _mm256_set1_pd(di);
  const __m256d vN = _mm256_set1_pd(N);
  const __m256d step = _mm256_set1_pd(4.0);
  __m256d dj = _mm256_setr_pd(1.0, 2.0, 3.0, 4.0);
  alignas(32) double term[kLanes];
  std::size_t j = 0;
  for (; j + kLanes <= n; j += kLanes) {
    std::int32_t *at = row + j;
    if (j + kLanes > first) {
      for (std::size_t l = 0; l < kLanes; ++l) at[l] += j + l >= first ? 1 : 0;
    }
    const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m256d share = _mm256_div_pd(_mm256_cvtepi32_pd(counts), vdn);
    const __m256d indep = _mm256_div_pd(_mm256_mul_pd(vdi, dj), vN);
    _mm256_store_pd(term, _mm256_sub_pd(share, indep));
    dj = _mm256_add_pd(dj, step);
    for (std::size_t l = 0; l < kLanes; ++l) sum = term[l] + sum;
  }
  return rowFrom(j, row, n, first, di, dn, N, sum);
}

}  // namespace
#endif  // COMMON_X86

namespace {

constexpr common::VectorForm<RhoRowStep> kForms[] = {
#if defined(COMMON_X86)
    {"avx512", common::kAvx512f, rowAvx512},
    {"avx2", common::kAvx2, rowAvx2},
#endif
    {"plain", 0, rhoRowPlain},
};

}  // namespace

std::span<const common::VectorForm<RhoRowStep>> rhoRowForms() {
  return kForms;
}

}  // namespace cumulon_core
