// The pair test of correlation_tests.h: the rows kept by the missing-value policy, the rank
// layout (rank_layout.h) for Kendall and Spearman, the statistic, then the result
// (test_statistics.cpp).
#include "correlation_tests.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "column_values.h"
#include "kendall_score.h"
#include "missing_values.h"
#include "pair_test.h"
#include "pearson.h"
#include "rank_layout.h"
#include "rank_layout_core.h"
#include "test_statistics.h"
#include "wide_sum.h"

namespace cumulon_host {

// A NaN conf_level fails both comparisons and is refused, but only Pearson looks at it: the rank
// methods accept any value there.
int checkOptions(const cumulon_test_options *o) {
  if (o == nullptr) return CUMULON_HOST_BAD_ARGUMENT;
  const bool ok = o->method >= CUMULON_KENDALL && o->method <= CUMULON_PEARSON &&
                  o->alternative >= CUMULON_TWO_SIDED && o->alternative <= CUMULON_GREATER &&
                  o->exact >= CUMULON_EXACT_NO && o->exact <= CUMULON_EXACT_AUTO_SCIPY &&
                  (o->variant == CUMULON_TAU_B || o->variant == CUMULON_TAU_C) &&
                  (o->continuity == 0 || o->continuity == 1) &&
                  o->missing >= CUMULON_MISSING_PROPAGATE &&
                  o->missing <= CUMULON_MISSING_PAIRWISE && o->threads >= 1 &&
                  (o->method != CUMULON_PEARSON || (o->conf_level > 0 && o->conf_level < 1));
  return ok ? CUMULON_HOST_OK : CUMULON_HOST_BAD_ARGUMENT;
}

// A null values pointer passes only for an empty column, where no element is read.
bool validColumn(const cumulon_column *c, std::int64_t n) {
  return c != nullptr && (c->type == CUMULON_COLUMN_DOUBLE || c->type == CUMULON_COLUMN_INT64) &&
         (n == 0 || c->values != nullptr);
}

// Gets S from the caller's tau_ec routine when there is one and m is within its limit, otherwise
// from kendallScore. Both paths need the tied pair count, and only the first sets a bit in flags.
std::int64_t kendallS(std::int32_t *broken, std::size_t m, std::uint64_t tiedPairs,
                      const cumulon_test_options &o, const InterruptPoll &poll, bool twoThreads,
                      std::int32_t &flags) {
  if (o.tau_ec != nullptr && m >= 2 && m <= kLibraryKendallMaxN) {
    // The broken ranks order every pair tied in x or y discordantly, as tau_EC scores a
    // tie: its score is S less the tied pairs (host_rules.json, ranks.kendall).
    const auto n32 = static_cast<std::int32_t>(m);
    // Starting from NaN means a routine that leaves tau unwritten fails the finite test below, and
    // the score is then counted by kendallScore.
    double tau = std::numeric_limits<double>::quiet_NaN();
    o.tau_ec(nullptr, nullptr, broken, &n32, &tau);
    poll();
    // The bound also keeps tau * pairs within what llround can return.
    if (std::isfinite(tau) && std::fabs(tau) <= 1) {
      // n (n - 1) is even: the division is exact.
      const std::uint64_t pairCount = static_cast<std::uint64_t>(m) * (m - 1) / 2;
      const auto pairs = static_cast<double>(pairCount);
      flags |= CUMULON_FLAG_LIBRARY;
      // Rounding recovers the integer that the division in tau blurred. With m = 4 there are 6
      // pairs; if one is tied, four agree and one disagrees, tau is (4 - 1 - 1) / 6, which rounds
      // back to 2, and adding the tied pair gives S = 3.
      return std::llround(tau * pairs) + static_cast<std::int64_t>(tiedPairs);
    }
  }
  return kendallScore(broken, m, tiedPairs, poll, twoThreads);
}

// Runs one test on the m kept rows, a null rows meaning the first m. Pearson works on the values
// as numbers; the rank methods need only their order, so they go through rankKeys to rankTest.
void testRows(const cumulon_column &x, const cumulon_column &y, const std::uint32_t *rows,
              std::size_t m, const cumulon_test_options &o, const InterruptPoll &poll,
              cumulon_test_result &r) {
  clearResult(r);
  if (o.method == CUMULON_PEARSON) {
    const Doubles vx = numbers(x, rows, m), vy = numbers(y, rows, m);
    const CentredColumn cx = centreColumn(vx.data(), m), cy = centreColumn(vy.data(), m);
    poll();
    // Fewer than two rows give no correlation to compute, so a placeholder 0 goes on together with
    // m.
    const double rValue = m < 2 ? 0.0 : pearsonR(cx, cy, m);
    pearsonResult(m, rValue, cx.constant || cy.constant, o, r);
    return;
  }
  const Doubles kx = rankKeys(x, rows, m), ky = rankKeys(y, rows, m);
  rankTest(kx.data(), ky.data(), m, o, poll, r);
}

// Expects r already cleared, as testRows leaves it, because kendallS only adds bits to r.flags.
void rankTest(const double *kx, const double *ky, std::size_t m, const cumulon_test_options &o,
              const InterruptPoll &poll, cumulon_test_result &r) {
  std::uint64_t counts[CUMULON_RANK_COUNTS];
  const bool kendall = o.method == CUMULON_KENDALL;
  std::unique_ptr<std::int32_t[]> broken, ax, ay;
  if (kendall) {
    broken.reset(new std::int32_t[m]);
  } else {
    // Centred mid-ranks are held doubled so that ties stay whole numbers: mid-ranks 1.5, 1.5, 3
    // become 3, 3, 6, and less m + 1 = 4 they are -1, -1, 2.
    ax.reset(new std::int32_t[m]);
    ay.reset(new std::int32_t[m]);
  }
  // n < 2^31 was checked: the layout's 32-bit size holds it.
  LayoutOut out;
  out.brokenRanks = broken.get();
  out.centredX = ax.get();
  out.centredY = ay.get();
  // The pointers left null belong to the method not being run. Threads count here only as one or
  // at least two.
  rankLayout(kx, ky, m, o.threads >= 2, out, counts, poll);
  const RankTies ties = RankTies::fromCounts(counts);
  if (kendall) {
    const std::int64_t s =
        m < 2 ? 0 : kendallS(broken.get(), m, ties.tiedPairs(), o, poll, o.threads >= 2, r.flags);
    kendallResult(m, s, ties, o, r);
    return;
  }
  // One product can come close to 2^62, so a plain 64-bit total could overflow after a few rows.
  WideSum sxx, syy, sxy;
  for (std::size_t i = 0; i < m; i++) {
    // |a|, |b| < n < 2^31: their products fit 64 bits.
    const std::int64_t a = ax[i], b = ay[i];
    sxx.add(a * a);
    syy.add(b * b);
    sxy.add(a * b);
  }
  spearmanResult(m, sxx, syy, sxy, ties, o, r);
}

}  // namespace cumulon_host

using namespace cumulon_host;

// The names are string literals: the caller must not free them. An unknown kind gives null.
extern "C" CUMULON_HOST_API const char *cumulon_statistic_name(int32_t kind) {
  switch (kind) {
    case CUMULON_STATISTIC_Z:
      return "z";
    case CUMULON_STATISTIC_T_KENDALL:
      return "T";
    case CUMULON_STATISTIC_S:
      return "S";
    case CUMULON_STATISTIC_T:
      return "t";
    default:
      return nullptr;
  }
}

// Sets every field checkOptions looks at to a value it accepts, so a caller can change just what
// it needs.
extern "C" CUMULON_HOST_API void cumulon_test_options_init(cumulon_test_options *options) {
  if (options == nullptr) return;
  options->method = CUMULON_KENDALL;
  options->alternative = CUMULON_TWO_SIDED;
  options->exact = CUMULON_EXACT_AUTO_R;
  options->variant = CUMULON_TAU_B;
  options->continuity = 0;
  options->missing = CUMULON_MISSING_PROPAGATE;
  options->conf_level = 0.95;
  options->threads = 1;
  options->tau_ec = nullptr;
  options->interrupt = nullptr;
  options->interrupt_context = nullptr;
}

extern "C" CUMULON_HOST_API int cumulon_cor_test(const cumulon_column *x, const cumulon_column *y,
                                                 int64_t n, const cumulon_test_options *options,
                                                 cumulon_test_result *result) {
  // The result is cleared before the other arguments are checked, so a refused call still leaves
  // it in a defined state.
  if (result == nullptr) return CUMULON_HOST_BAD_ARGUMENT;
  clearResult(*result);
  if (n < 0 || n > INT32_MAX || !validColumn(x, n) || !validColumn(y, n) ||
      checkOptions(options) != CUMULON_HOST_OK)
    return CUMULON_HOST_BAD_ARGUMENT;
  const cumulon_test_options &o = *options;
  const auto size = static_cast<std::size_t>(n);
  const bool mx = hasMissing(*x, size), my = hasMissing(*y, size);
  if (mx || my) {
    const std::int32_t where =
        (mx ? CUMULON_FLAG_MISSING_IN_X : 0) | (my ? CUMULON_FLAG_MISSING_IN_Y : 0);
    // Both policies end here without a test, but RAISE is an error return while PROPAGATE succeeds
    // with a flagged result. The remaining policies mean the same for two columns: rows missing in
    // either are dropped.
    if (o.missing == CUMULON_MISSING_RAISE) {
      result->flags = where;
      return CUMULON_HOST_MISSING;
    }
    if (o.missing == CUMULON_MISSING_PROPAGATE) {
      result->flags = where | CUMULON_FLAG_MISSING;
      return CUMULON_HOST_OK;
    }
  }
  const InterruptPoll poll(o.interrupt, o.interrupt_context);
  try {
    // Declared outside the branch because rows points into it until testRows returns. With nothing
    // missing, rows stays null and double columns are read in place.
    std::vector<std::uint32_t> kept;
    const std::uint32_t *rows = nullptr;
    std::size_t m = size;
    if (mx || my) {
      const cumulon_column *pair[] = {x, y};
      kept = completeRows(pair, 2, size);
      rows = kept.data();
      m = kept.size();
    }
    testRows(*x, *y, rows, m, o, poll, *result);
  } catch (const Interrupted &) {
    // The test may have stopped partway, so whatever it had written is wiped.
    clearResult(*result);
    return CUMULON_HOST_INTERRUPTED;
  } catch (...) {  // std::bad_alloc, or a thread that could not be had: nothing reaches the host
    clearResult(*result);
    return CUMULON_HOST_NO_MEMORY;
  }
  return CUMULON_HOST_OK;
}
