// The emulated build's AVX-512 (common/avx512_emulation.h) against the instructions'
// documented semantics, for what the AVX-512 forms rely on: one rounding per arithmetic lane
// and a truly fused multiply-add, the ordered and unordered compares on NaN, the lane moves
// with their masks, the integer lanes at their edges, and masked memory accesses that touch
// nothing outside the mask (the last element before an unmapped page, a wild index in an
// unselected lane). Built in the emulated build only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "common/avx512_emulation.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <typename Lane, typename Register>
Lane lane(const Register &r, std::size_t l) {
  Lane out;
  std::memcpy(&out, reinterpret_cast<const unsigned char *>(&r) + l * sizeof(Lane), sizeof out);
  return out;
}

__m512d fromLanes(const double (&v)[8]) {
  return _mm512_loadu_pd(v);
}

__m512i fromInt32(const std::int32_t (&v)[16]) {
  return _mm512_loadu_si512(v);
}

__m512i fromInt64(const std::int64_t (&v)[8]) {
  return _mm512_loadu_si512(v);
}

// (A copy: AVX2's own load needs the AVX2 target, which this file does not take.)
__m256i fromEightInt32(const std::int32_t (&v)[8]) {
  __m256i r;
  std::memcpy(&r, v, sizeof r);
  return r;
}

// Same bits, or both NaN (the payload a NaN keeps is the compiler's choice of operand order).
bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Pages whose last element sits right before an unmapped page: an access one element past
// the end faults.
class EdgeOfMapping {
 public:
  EdgeOfMapping() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<unsigned char *>(p);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~EdgeOfMapping() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  EdgeOfMapping(const EdgeOfMapping &) = delete;
  EdgeOfMapping &operator=(const EdgeOfMapping &) = delete;
  bool ok() const { return base_ != nullptr; }
  // The last n elements of T before the unmapped page.
  template <typename T>
  T *last(std::size_t n) const {
    return reinterpret_cast<T *>(base_ + page_ - n * sizeof(T));
  }

 private:
  std::size_t page_;
  unsigned char *base_ = nullptr;
};

TEST(Avx512Emulation, ArithmeticRoundsOncePerLane) {
  const std::uint64_t seed = 20261221;
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  const double specials[] = {
      0.0, -0.0, kInf, -kInf, kNaN, 0x1p-1074, -0x1p-1022, 0x1.fffffffffffffp1023, -1.0};
  std::uniform_real_distribution<double> unit(-4.0, 4.0);
  const auto draw = [&] {
    return rng() % 5 == 0 ? specials[rng() % std::size(specials)]
                          : std::ldexp(unit(rng), static_cast<int>(rng() % 80) - 40);
  };
  for (int round = 0; round < 2000; ++round) {
    double a[8], b[8];
    for (std::size_t l = 0; l < 8; ++l) a[l] = draw(), b[l] = draw();
    const __m512d va = fromLanes(a), vb = fromLanes(b);
    const __m512d sum = _mm512_add_pd(va, vb), difference = _mm512_sub_pd(va, vb),
                  product = _mm512_mul_pd(va, vb), quotient = _mm512_div_pd(va, vb),
                  root = _mm512_maskz_sqrt_pd(0xFF, va);
    for (std::size_t l = 0; l < 8; ++l) {
      ASSERT_TRUE(sameDouble(lane<double>(sum, l), a[l] + b[l])) << round << " " << l;
      ASSERT_TRUE(sameDouble(lane<double>(difference, l), a[l] - b[l])) << round << " " << l;
      ASSERT_TRUE(sameDouble(lane<double>(product, l), a[l] * b[l])) << round << " " << l;
      ASSERT_TRUE(sameDouble(lane<double>(quotient, l), a[l] / b[l])) << round << " " << l;
      ASSERT_TRUE(sameDouble(lane<double>(root, l), std::sqrt(a[l]))) << round << " " << l;
    }
  }
  // The root's mask: zero outside it.
  const double four[8] = {4, 4, 4, 4, 4, 4, 4, 4};
  const __m512d some = _mm512_maskz_sqrt_pd(0b00100110, fromLanes(four));
  for (std::size_t l = 0; l < 8; ++l)
    EXPECT_EQ(lane<double>(some, l), (0b00100110u >> l & 1u) != 0 ? 2.0 : 0.0) << l;
}

TEST(Avx512Emulation, MultiplyAddIsFused) {
  // Each case's product is not a double, and rounding it first gives another result.
  struct Case {
    double a, b, c, fused;
  } cases[] = {
      {1.0 + 0x1p-52, 1.0 - 0x1p-52, -1.0, -0x1p-104},            // twice rounded: 0
      {1.0 + 0x1p-30, 1.0 - 0x1p-30, -1.0, -0x1p-60},             // twice rounded: 0
      {1.0 + 0x1p-27, 1.0 + 0x1p-27, -(1.0 + 0x1p-26), 0x1p-54},  // twice rounded: 0
  };
  double a[8], b[8], c[8];
  for (std::size_t l = 0; l < 8; ++l) {
    const Case &k = cases[l % std::size(cases)];
    a[l] = k.a, b[l] = k.b, c[l] = k.c;
  }
  const __m512d r = _mm512_fmadd_pd(fromLanes(a), fromLanes(b), fromLanes(c));
  for (std::size_t l = 0; l < 8; ++l)
    EXPECT_EQ(lane<double>(r, l), cases[l % std::size(cases)].fused) << "lane " << l;
}

TEST(Avx512Emulation, ComparesOnNaNAndUnderTheirMask) {
  const double a[8] = {1.0, 2.0, 2.0, kNaN, 1.0, kNaN, -kInf, -0.0};
  const double b[8] = {2.0, 1.0, 2.0, 1.0, kNaN, kNaN, -kInf, 0.0};
  const __m512d va = fromLanes(a), vb = fromLanes(b);
  struct Case {
    const char *name;
    unsigned got, want;
  } cases[] = {
      // lanes:                                             76543210
      {"GT_OQ", _mm512_cmp_pd_mask(va, vb, _CMP_GT_OQ), 0b00000010},
      {"LE_OQ", _mm512_cmp_pd_mask(va, vb, _CMP_LE_OQ), 0b11000101},
      {"LT_OQ", _mm512_cmp_pd_mask(va, vb, _CMP_LT_OQ), 0b00000001},
      {"NGT_UQ", _mm512_cmp_pd_mask(va, vb, _CMP_NGT_UQ), 0b11111101},
      {"masked LE_OQ", _mm512_mask_cmp_pd_mask(0x7F, va, vb, _CMP_LE_OQ), 0b01000101},
      {"masked NGT_UQ", _mm512_mask_cmp_pd_mask(0x36, va, vb, _CMP_NGT_UQ), 0b00110100},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Avx512Emulation, LaneMovesFollowTheirIndexAndMask) {
  std::int32_t d[16], e[16];
  for (std::int32_t l = 0; l < 16; ++l) d[l] = 100 + l, e[l] = 200 + l;
  const __m512i lo = fromInt32(d), hi = fromInt32(e);
  // alignr: lane j of (hi:lo) >> shift lanes, zero outside the mask. The shifts prefix16 uses.
  for (int shift : {1, 8, 12, 14, 15}) {
    const auto mask = static_cast<__mmask16>(0xFFFFu << (16 - shift));  // prefix16's masks
    const __m512i r = _mm512_maskz_alignr_epi32(mask, hi, lo, shift);
    for (std::size_t j = 0; j < 16; ++j) {
      const std::size_t from = j + static_cast<std::size_t>(shift);
      const std::int32_t want = (mask >> j & 1u) == 0 ? 0 : from < 16 ? d[from] : e[from - 16];
      EXPECT_EQ(lane<std::int32_t>(r, j), want) << "epi32 shift " << shift << " lane " << j;
    }
  }
  std::int64_t q[8], p[8];
  for (std::int64_t l = 0; l < 8; ++l) q[l] = 10 + l, p[l] = 20 + l;
  const __m512i r64 = _mm512_maskz_alignr_epi64(0x7F, fromInt64(p), fromInt64(q), 1);
  for (std::size_t j = 0; j < 8; ++j)
    EXPECT_EQ(lane<std::int64_t>(r64, j), j < 7 ? q[j + 1] : 0) << "epi64 lane " << j;

  // permutexvar takes the index's low bits; the lanes outside the mask are zero.
  const std::int64_t index[8] = {7, 0, 3, 3, 9, -1, 2, 5};
  const double v[8] = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
  const __m512d perm = _mm512_maskz_permutexvar_pd(0xEF, fromInt64(index), fromLanes(v));
  const double wantPerm[8] = {7.5, 0.5, 3.5, 3.5, 0.0, 7.5, 2.5, 5.5};
  for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(lane<double>(perm, j), wantPerm[j]) << j;
  const std::int32_t index32[16] = {15, 16, 0, 31, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const __m512i perm32 = _mm512_maskz_permutexvar_epi32(0xFFFF, fromInt32(index32), lo);
  for (std::size_t j = 0; j < 16; ++j)
    EXPECT_EQ(lane<std::int32_t>(perm32, j), d[index32[j] & 15]) << "epi32 " << j;
}

TEST(Avx512Emulation, IntegerLanesAtTheirEdges) {
  const __mmask8 k = 0b10110111;
  const std::int32_t s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::int32_t x[8] = {INT32_MAX, INT32_MIN, -1, 0, 7, 1, -7, INT32_MAX};
  const std::int32_t y[8] = {1, -1, 1, 5, 7, 0, 7, INT32_MAX};
  const __m256i vs = fromEightInt32(s);
  const __m256i vx = fromEightInt32(x);
  const __m256i vy = fromEightInt32(y);
  const __m256i added = _mm256_mask_add_epi32(vs, k, vx, vy);
  const __m256i set = _mm256_mask_set1_epi32(vs, k, -9);
  const __m512d converted = _mm512_maskz_cvtepi32_pd(k, vx);
  for (std::size_t l = 0; l < 8; ++l) {
    const bool on = (k >> l & 1u) != 0;
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(x[l]) +
                                                   static_cast<std::uint32_t>(y[l]));
    EXPECT_EQ(lane<std::int32_t>(added, l), on ? wrapped : s[l]) << l;
    EXPECT_EQ(lane<std::int32_t>(set, l), on ? -9 : s[l]) << l;
    EXPECT_EQ(lane<double>(converted, l), on ? static_cast<double>(x[l]) : 0.0) << l;
  }
  // Narrowing keeps the low 32 bits; the shift moves bits out at the top and a count of 64
  // or more clears the lane.
  const std::int64_t w[8] = {-1, INT64_MIN, 0x123456789, -0x100000001, 3, INT64_MAX, 127, -2};
  const __m256i narrow = _mm512_maskz_cvtepi64_epi32(k, fromInt64(w));
  for (std::size_t l = 0; l < 8; ++l) {
    const bool on = (k >> l & 1u) != 0;
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(w[l]));
    EXPECT_EQ(lane<std::int32_t>(narrow, l), on ? low : 0) << l;
    for (unsigned count : {1u, 45u, 63u, 64u, 200u}) {
      const __m512i shifted = _mm512_maskz_slli_epi64(k, fromInt64(w), count);
      const std::uint64_t want = on && count < 64 ? static_cast<std::uint64_t>(w[l]) << count : 0;
      EXPECT_EQ(lane<std::uint64_t>(shifted, l), want) << l << " by " << count;
    }
  }
  // 64-bit adds and subtracts wrap around, as the instructions do (no lane may trap the
  // sanitizer: the exp replica's exponent bits pass 2^63).
  const std::int64_t v[8] = {1, -1, INT64_MIN, 0x3FF0000000000000, -7, INT64_MAX, 5, 0};
  const __m512i sum = _mm512_add_epi64(fromInt64(w), fromInt64(v));
  const __m512i difference = _mm512_sub_epi64(fromInt64(w), fromInt64(v));
  for (std::size_t l = 0; l < 8; ++l) {
    const auto a = static_cast<std::uint64_t>(w[l]), b = static_cast<std::uint64_t>(v[l]);
    EXPECT_EQ(lane<std::uint64_t>(sum, l), a + b) << l;
    EXPECT_EQ(lane<std::uint64_t>(difference, l), a - b) << l;
  }
}

TEST(Avx512Emulation, MaskedAccessesTouchOnlyTheirLanes) {
  EdgeOfMapping edge;
  ASSERT_TRUE(edge.ok());
  // Loads of a tail whose lanes past the end are masked off: a read there faults.
  for (unsigned n = 1; n < 8; ++n) {
    double *tail = edge.last<double>(n);
    for (unsigned l = 0; l < n; ++l) tail[l] = 1.0 + l;
    const __m512d got = _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << n) - 1u), tail);
    for (unsigned l = 0; l < 8; ++l) EXPECT_EQ(lane<double>(got, l), l < n ? 1.0 + l : 0.0);
  }
  for (unsigned n = 1; n < 16; ++n) {
    std::int32_t *tail = edge.last<std::int32_t>(n);
    for (unsigned l = 0; l < n; ++l) tail[l] = static_cast<std::int32_t>(l) - 3;
    const auto mask = static_cast<__mmask16>((1u << n) - 1u);
    const __m512i got = _mm512_maskz_loadu_epi32(mask, tail);
    for (unsigned l = 0; l < 16; ++l)
      EXPECT_EQ(lane<std::int32_t>(got, l), l < n ? static_cast<std::int32_t>(l) - 3 : 0);
    // A store of the same tail writes the selected lanes and nothing else.
    std::int32_t values[16];
    for (std::int32_t l = 0; l < 16; ++l) values[l] = 50 + l;
    _mm512_mask_storeu_epi32(tail, static_cast<__mmask16>(mask & 0x5555u), fromInt32(values));
    for (unsigned l = 0; l < n; ++l)
      EXPECT_EQ(tail[l],
                l % 2 == 0 ? 50 + static_cast<std::int32_t>(l) : static_cast<std::int32_t>(l) - 3);
  }
  std::int32_t counts[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  const std::int32_t v8[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  _mm256_mask_storeu_epi32(counts + 1, 0b01000011, fromEightInt32(v8));
  const std::int32_t wantCounts[10] = {-1, 0, 1, -1, -1, -1, -1, 6, -1, -1};
  for (std::size_t l = 0; l < 10; ++l) EXPECT_EQ(counts[l], wantCounts[l]) << l;

  // Gathers: unselected lanes keep the source, and their wild indices are never followed.
  double *table = edge.last<double>(4);
  for (int l = 0; l < 4; ++l) table[l] = 0.25 * l;
  const std::int32_t index[8] = {3, INT32_MIN, 0, INT32_MAX, 1, 4, -100000, 2};
  const __mmask8 k = 0b10010101;
  const double src[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
  const __m512d got = _mm512_mask_i32gather_pd(fromLanes(src), k, fromEightInt32(index), table, 8);
  for (std::size_t l = 0; l < 8; ++l)
    EXPECT_EQ(lane<double>(got, l), (k >> l & 1u) != 0 ? table[index[l]] : src[l]) << l;
  std::uint64_t *pairs = edge.last<std::uint64_t>(6);
  for (std::uint64_t l = 0; l < 6; ++l) pairs[l] = 0xABC0 + l;
  const std::int64_t twice[8] = {0, 2, 4, INT64_MIN, 2, 0, INT64_MAX, 4};
  const std::int64_t fill[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  const __m512i second =
      _mm512_mask_i64gather_epi64(fromInt64(fill), 0b10110111, fromInt64(twice), pairs + 1, 8);
  for (std::size_t l = 0; l < 8; ++l) {
    const bool on = (0b10110111u >> l & 1u) != 0;
    EXPECT_EQ(lane<std::uint64_t>(second, l), on ? pairs[twice[l] + 1] : 9u) << l;
  }
}

}  // namespace
