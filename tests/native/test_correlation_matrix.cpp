// The host core's correlation matrix (correlation_tests.h): every cell the bits of the pair
// test on the same two columns, whatever the thread count, under each missing-value policy,
// for a table against itself and against another; the column a missing value is reported
// in; the interrupt. Seeded; the seed is printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "correlation_support.h"
#include "correlation_tests.h"

namespace {

using corrtest::Column;
using corrtest::options;
using corrtest::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kSeed = 20261230;

struct Matrix {
  std::vector<double> estimate, p, statistic;
  std::vector<std::int64_t> n;
  std::vector<std::int32_t> flags;
  std::int32_t bad = -2;
  int status = -1;
};

Matrix runMatrix(const std::vector<cumulon_column> &a, const std::vector<cumulon_column> *b,
                 std::size_t rows, const cumulon_test_options &o) {
  const std::size_t cells = a.size() * (b != nullptr ? b->size() : a.size());
  Matrix m;
  m.estimate.resize(cells);
  m.p.resize(cells);
  m.statistic.resize(cells);
  m.n.resize(cells);
  m.flags.resize(cells);
  m.status = cumulon_cor_matrix(
      a.data(), static_cast<std::int32_t>(a.size()), b != nullptr ? b->data() : nullptr,
      b != nullptr ? static_cast<std::int32_t>(b->size()) : 0, static_cast<std::int64_t>(rows), &o,
      m.estimate.data(), m.p.data(), m.statistic.data(), m.n.data(), m.flags.data(), &m.bad);
  return m;
}

bool sameMatrix(const Matrix &a, const Matrix &b) {
  for (std::size_t k = 0; k < a.estimate.size(); k++)
    if (!sameBits(a.estimate[k], b.estimate[k]) || !sameBits(a.p[k], b.p[k]) ||
        !sameBits(a.statistic[k], b.statistic[k]) || a.n[k] != b.n[k] || a.flags[k] != b.flags[k])
      return false;
  return a.status == b.status;
}

// A table of columns with ties, an int64 column, a constant one and (when asked) missing
// values in some.
struct Table {
  std::vector<std::unique_ptr<Column>> owned;
  std::vector<cumulon_column> columns;
  void add(std::unique_ptr<Column> c) {
    columns.push_back(c->ref());
    owned.push_back(std::move(c));
  }
};

Table makeTable(std::size_t rows, std::size_t count, bool withMissing, std::mt19937_64 &rng) {
  Table t;
  std::vector<double> base(rows);
  for (double &v : base) v = static_cast<double>(rng() % 1000) / 10;
  for (std::size_t c = 0; c < count; c++) {
    if (c == 2) {
      std::vector<std::int64_t> v(rows);
      for (std::size_t i = 0; i < rows; i++)
        v[i] = (std::int64_t{1} << 60) + static_cast<std::int64_t>(base[i] * 10) * 3 +
               static_cast<std::int64_t>(rng() % 4);
      t.add(std::make_unique<Column>(v));
      continue;
    }
    std::vector<double> v(rows);
    std::vector<std::uint8_t> missing;
    for (std::size_t i = 0; i < rows; i++)
      v[i] = c == 3 ? 4.0
                    : base[i] * static_cast<double>(c % 3) + static_cast<double>(rng() % (c + 2));
    if (withMissing && c % 2 == 1) {
      missing.assign(rows, 0);
      for (std::size_t i = 0; i < rows; i++) {
        if (rng() % 17 == 0) v[i] = kNaN;
        if (rng() % 23 == 0) missing[i] = 1;
      }
    }
    t.add(std::make_unique<Column>(v, missing));
  }
  return t;
}

// The pair test of two columns under the matrix's policy: COMPLETE takes the rows complete
// in every column of the call, so the expected cell is the pair test on those rows.
cumulon_test_result pairOn(const cumulon_column &x, const cumulon_column &y,
                           const std::vector<const cumulon_column *> &all, std::size_t rows,
                           const cumulon_test_options &o) {
  cumulon_test_options po = o;
  po.threads = 1;
  std::vector<std::uint8_t> flags(rows, 0);
  if (o.missing == CUMULON_MISSING_COMPLETE) {
    bool any = false;
    for (const cumulon_column *c : all)
      for (std::size_t i = 0; i < rows; i++) {
        const bool m = (c->missing != nullptr && c->missing[i] != 0) ||
                       (c->type == CUMULON_COLUMN_DOUBLE &&
                        std::isnan(static_cast<const double *>(c->values)[i]));
        any = any || m;
        if (m) flags[i] = 1;
      }
    if (any) {
      // Mark the incomplete rows missing in x, so the pair test drops exactly those.
      std::vector<std::uint8_t> xm(flags);
      for (std::size_t i = 0; i < rows; i++)
        if (x.missing != nullptr && x.missing[i] != 0) xm[i] = 1;
      cumulon_column xx = x;
      xx.missing = xm.data();
      cumulon_test_result r;
      cumulon_cor_test(&xx, &y, static_cast<std::int64_t>(rows), &po, &r);
      return r;
    }
  }
  cumulon_test_result r;
  cumulon_cor_test(&x, &y, static_cast<std::int64_t>(rows), &po, &r);
  return r;
}

// A stand-in for the library's tau_EC: S of the ranks as they come, a tie discordant.
void pairLoopTau(const void *, const void *, const std::int32_t *ranks, const std::int32_t *n,
                 double *tau) {
  std::int64_t s = 0;
  for (std::int32_t i = 0; i < *n; i++)
    for (std::int32_t j = i + 1; j < *n; j++) s += ranks[j] > ranks[i] ? 1 : -1;
  *tau = static_cast<double>(s) / (static_cast<double>(*n) * (*n - 1) / 2);
}

TEST(CorMatrix, EveryCellIsThePairTestWhateverTheThreads) {
  std::mt19937_64 rng(kSeed);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  const std::size_t rows = 700;
  for (bool withMissing : {false, true}) {
    Table a = makeTable(rows, 6, withMissing, rng), b = makeTable(rows, 3, withMissing, rng);
    for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON})
      for (int policy :
           {CUMULON_MISSING_PROPAGATE, CUMULON_MISSING_COMPLETE, CUMULON_MISSING_PAIRWISE})
        for (bool symmetric : {true, false}) {
          SCOPED_TRACE(::testing::Message()
                       << "method " << method << " policy " << policy << " symmetric " << symmetric
                       << " missing " << withMissing);
          auto o = options(method, CUMULON_TWO_SIDED, CUMULON_EXACT_AUTO_R);
          o.missing = policy;
          if (withMissing) o.tau_ec = pairLoopTau;  // S through the host's tau_EC
          o.threads = 1;
          const auto *bp = symmetric ? nullptr : &b.columns;
          const Matrix one = runMatrix(a.columns, bp, rows, o);
          ASSERT_EQ(one.status, CUMULON_HOST_OK);
          for (int threads : {2, 7}) {
            o.threads = threads;
            EXPECT_TRUE(sameMatrix(one, runMatrix(a.columns, bp, rows, o))) << threads;
          }
          std::vector<const cumulon_column *> all;
          for (const auto &c : a.columns) all.push_back(&c);
          if (!symmetric)
            for (const auto &c : b.columns) all.push_back(&c);
          const std::size_t na = a.columns.size();
          const std::size_t nb = symmetric ? na : b.columns.size();
          for (std::size_t j = 0; j < nb; j++)
            for (std::size_t i = 0; i < na; i++) {
              const cumulon_column &y = symmetric ? a.columns[j] : b.columns[j];
              const auto r = pairOn(a.columns[i], y, all, rows, o);
              const std::size_t k = i + na * j;
              EXPECT_TRUE(sameBits(one.estimate[k], r.estimate)) << i << "," << j;
              EXPECT_TRUE(sameBits(one.p[k], r.p_value)) << i << "," << j;
              EXPECT_TRUE(sameBits(one.statistic[k], r.statistic)) << i << "," << j;
              EXPECT_EQ(one.n[k], r.n) << i << "," << j;
              EXPECT_EQ(one.flags[k], r.flags) << i << "," << j;
            }
          if (symmetric && !withMissing)
            for (std::size_t i = 0; i < na; i++)
              if (i != 3) EXPECT_EQ(one.estimate[i + na * i], 1) << i;  // 3 is constant
        }
  }
}

TEST(CorMatrix, RaiseNamesTheFirstColumnWithAMissingValue) {
  std::mt19937_64 rng(kSeed + 1);
  Table a = makeTable(50, 3, false, rng), b = makeTable(50, 4, true, rng);
  auto o = options(CUMULON_SPEARMAN);
  o.missing = CUMULON_MISSING_RAISE;
  Matrix m = runMatrix(a.columns, &b.columns, 50, o);
  EXPECT_EQ(m.status, CUMULON_HOST_MISSING);
  EXPECT_EQ(m.bad, 3 + 1);  // b's second column
  EXPECT_TRUE(std::isnan(m.estimate[0]));
  m = runMatrix(a.columns, nullptr, 50, o);
  EXPECT_EQ(m.status, CUMULON_HOST_OK);
  EXPECT_EQ(m.bad, -1);
}

TEST(CorMatrix, NullOutputsAndBadArguments) {
  std::mt19937_64 rng(kSeed + 2);
  Table a = makeTable(40, 4, false, rng);
  auto o = options(CUMULON_KENDALL);
  std::vector<double> est(16);
  EXPECT_EQ(cumulon_cor_matrix(a.columns.data(), 4, nullptr, 0, 40, &o, est.data(), nullptr,
                               nullptr, nullptr, nullptr, nullptr),
            CUMULON_HOST_OK);
  EXPECT_EQ(est[1], est[4]);
  EXPECT_EQ(cumulon_cor_matrix(nullptr, 4, nullptr, 0, 40, &o, est.data(), nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_TRUE(std::isnan(est[1]));
  EXPECT_EQ(cumulon_cor_matrix(a.columns.data(), -1, nullptr, 0, 40, &o, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_cor_matrix(a.columns.data(), 0, nullptr, 0, 40, &o, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            CUMULON_HOST_OK);
}

TEST(CorMatrix, InterruptBetweenPairs) {
  std::mt19937_64 rng(kSeed + 3);
  Table a = makeTable(300, 8, false, rng);
  // The calling thread asks before each pair it takes: on one thread the fifth question
  // stops the call; on four, how many pairs the calling thread takes depends on timing
  // (under an emulator the others may take them all), so the first question stops it.
  for (const auto &[threads, stopAt] : {std::pair{1, 5}, std::pair{4, 1}}) {
    auto o = options(CUMULON_PEARSON);
    o.threads = threads;
    struct Count {
      int calls = 0, stopAt = 0;
    } count{0, stopAt};
    o.interrupt = [](void *c) -> std::int32_t {
      auto &k = *static_cast<Count *>(c);
      return ++k.calls >= k.stopAt ? 1 : 0;
    };
    o.interrupt_context = &count;
    const Matrix m = runMatrix(a.columns, nullptr, 300, o);
    EXPECT_EQ(m.status, CUMULON_HOST_INTERRUPTED);
    EXPECT_EQ(count.calls, stopAt);
    for (double v : m.estimate) EXPECT_TRUE(std::isnan(v));
  }
}

}  // namespace
