// The correlation matrix of correlation_tests.h. A column without missing values (or, under
// CUMULON_MISSING_COMPLETE, every column on the rows complete in all) has the same ranks in
// every pair it takes part in, so what they allow is worked out once per column: its order
// and groups (Kendall), its centred doubled mid-ranks and their sum of squares (Spearman), its
// centred values (Pearson). A pair is then a pass that deals the layout and the count of S
// (Kendall) or one exact sum of products, and gives the same bits as cumulon_cor_test on the
// same two columns. A pair whose columns hold missing values under PAIRWISE is tested on its
// own complete rows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "column_values.h"
#include "correlation_tests.h"
#include "missing_values.h"
#include "pair_test.h"
#include "parallel_pairs.h"
#include "pearson.h"
#include "rank_layout.h"
#include "test_statistics.h"
#include "wide_sum.h"

namespace cumulon_host {

namespace {

// What one column's pairs share.
struct SharedColumn {
  // Kendall: each row's group (its dense rank, 0-based), the rows in the column's order, and
  // where each group starts (groups + 1 entries).
  std::unique_ptr<std::uint32_t[]> group, order, start;
  std::unique_ptr<std::int32_t[]> centred;  // Spearman
  WideSum squares;
  RankTies ties;         // its tie counts, in the x half
  CentredColumn values;  // Pearson
};

void prepare(const cumulon_column &c, const std::uint32_t *rows, std::size_t m,
             const cumulon_test_options &o, SharedColumn &s) {
  if (o.method == CUMULON_PEARSON) {
    const Doubles v = numbers(c, rows, m);
    s.values = centreColumn(v.data(), m);
    return;
  }
  const Doubles keys = rankKeys(c, rows, m);
  const bool kendall = o.method == CUMULON_KENDALL;
  // The column against itself: its layout is the column's order, its layout ranks the
  // groups (1-based).
  std::unique_ptr<std::int32_t[]> ranks;
  if (kendall) {
    ranks.reset(new std::int32_t[m]);
    s.order.reset(new std::uint32_t[m]);
  } else {
    s.centred.reset(new std::int32_t[m]);
  }
  std::uint64_t counts[CUMULON_RANK_COUNTS];
  if (cumulon_rank_layout(keys.data(), keys.data(), static_cast<std::int32_t>(m), 1, ranks.get(),
                          s.order.get(), nullptr, nullptr, s.centred.get(), nullptr,
                          counts) != CUMULON_LAYOUT_OK)
    throw std::bad_alloc();
  s.ties = RankTies::fromCounts(counts);
  if (!kendall) {
    for (std::size_t i = 0; i < m; i++) {
      const std::int64_t a = s.centred[i];
      s.squares.add(a * a);
    }
    return;
  }
  const auto groups = static_cast<std::size_t>(s.ties.distinctX);
  s.group.reset(new std::uint32_t[m]);
  s.start.reset(new std::uint32_t[groups + 1]);
  std::size_t g = 0;
  for (std::size_t k = 0; k < m; k++) {
    s.group[s.order[k]] = static_cast<std::uint32_t>(ranks[k] - 1);
    if (k == 0 || ranks[k] != ranks[k - 1]) s.start[g++] = static_cast<std::uint32_t>(k);
  }
  s.start[groups] = static_cast<std::uint32_t>(m);
}

// Kendall's test of two prepared columns: the pair's rank layout (rank_layout.h) dealt from
// the columns' own orders, y's rows from the largest value down into x's groups, so that y
// falls within each x group; then y's ranks broken against it (among equal y the later
// position ranks lower) and S counted as the pair test counts it. Every count is an exact
// integer: the result has the pair test's bits.
void kendallPair(const SharedColumn &x, const SharedColumn &y, std::size_t m,
                 const cumulon_test_options &o, const InterruptPoll &poll, cumulon_test_result &r) {
  RankTies t = x.ties;
  t.tiedY = y.ties.tiedX;
  t.distinctY = y.ties.distinctX;
  t.t1y = y.ties.t1x;
  t.t2y = y.ties.t2x;
  t.t5y = y.ties.t5x;
  t.tiedBoth = 0;
  if (m < 2) {
    kendallResult(m, 0, t, o, r);
    return;
  }
  const auto gx = static_cast<std::size_t>(x.ties.distinctX);
  const auto gy = static_cast<std::size_t>(y.ties.distinctX);
  std::unique_ptr<std::uint32_t[]> ly(new std::uint32_t[m]);
  std::unique_ptr<std::int32_t[]> broken(new std::int32_t[m]);
  {
    std::unique_ptr<std::uint32_t[]> cursor(new std::uint32_t[gx]);
    std::copy(x.start.get(), x.start.get() + gx, cursor.get());
    for (std::size_t k = m; k-- > 0;) {
      const std::uint32_t row = y.order[k];
      ly[cursor[x.group[row]]++] = y.group[row];
    }
  }
  // Pairs tied in both: runs of equal y within each x group.
  std::uint64_t both = 0;
  for (std::size_t g = 0; g < gx; g++) {
    const std::size_t end = x.start[g + 1];
    for (std::size_t s = x.start[g]; s < end;) {
      std::size_t e = s + 1;
      while (e < end && ly[e] == ly[s]) e++;
      const std::uint64_t run = e - s;
      both += run * (run - 1) / 2;
      s = e;
    }
  }
  t.tiedBoth = both;
  {
    std::unique_ptr<std::uint32_t[]> cursor(new std::uint32_t[gy]);
    std::copy(y.start.get(), y.start.get() + gy, cursor.get());
    for (std::size_t p = m; p-- > 0;) broken[p] = static_cast<std::int32_t>(cursor[ly[p]]++);
  }
  ly.reset();
  poll();
  const std::int64_t s = kendallS(broken.get(), m, t.tiedPairs(), o, poll, r.flags);
  kendallResult(m, s, t, o, r);
}

// The test of two prepared columns on their m shared rows.
void sharedPair(const SharedColumn &x, const SharedColumn &y, std::size_t m,
                const cumulon_test_options &o, const InterruptPoll &poll, cumulon_test_result &r) {
  clearResult(r);
  switch (o.method) {
    case CUMULON_PEARSON:
      pearsonResult(m, m < 2 ? 0.0 : pearsonR(x.values, y.values, m),
                    x.values.constant || y.values.constant, o, r);
      return;
    case CUMULON_SPEARMAN: {
      WideSum sxy;
      for (std::size_t i = 0; i < m; i++)
        sxy.add(static_cast<std::int64_t>(x.centred[i]) * y.centred[i]);
      // The pairs tied in both are not counted here: the matrix reports no tie count.
      RankTies t;
      t.tiedX = x.ties.tiedX;
      t.tiedY = y.ties.tiedX;
      t.tiedBoth = std::min(t.tiedX, t.tiedY);
      spearmanResult(m, x.squares, y.squares, sxy, t, o, r);
      return;
    }
    default:
      kendallPair(x, y, m, o, poll, r);
  }
}

struct Outputs {
  double *estimate, *pValue, *statistic;
  std::int64_t *nUsed;
  std::int32_t *flags;
  void put(std::size_t at, const cumulon_test_result &r) const {
    if (estimate != nullptr) estimate[at] = r.estimate;
    if (pValue != nullptr) pValue[at] = r.p_value;
    if (statistic != nullptr) statistic[at] = r.statistic;
    if (nUsed != nullptr) nUsed[at] = r.n;
    if (flags != nullptr) flags[at] = r.flags;
  }
};

}  // namespace

}  // namespace cumulon_host

using namespace cumulon_host;

extern "C" CUMULON_HOST_API int cumulon_cor_matrix(const cumulon_column *a, int32_t na,
                                                   const cumulon_column *b, int32_t nb, int64_t n,
                                                   const cumulon_test_options *options,
                                                   double *estimate, double *p_value,
                                                   double *statistic, int64_t *n_used,
                                                   int32_t *flags, int32_t *bad_column) {
  const bool symmetric = b == nullptr;
  if (symmetric) nb = na;
  // The outputs' na * nb elements must be addressable (a 32-bit size_t holds fewer).
  if (na < 0 || nb < 0 ||
      static_cast<std::uint64_t>(na) * static_cast<std::uint64_t>(nb) > SIZE_MAX)
    return CUMULON_HOST_BAD_ARGUMENT;
  const auto cells = static_cast<std::size_t>(na) * static_cast<std::size_t>(nb);
  const Outputs out{estimate, p_value, statistic, n_used, flags};
  cumulon_test_result blank;
  clearResult(blank);
  for (std::size_t k = 0; k < cells; k++) out.put(k, blank);
  if (bad_column != nullptr) *bad_column = -1;
  if ((na > 0 && a == nullptr) || n < 0 || n > INT32_MAX ||
      checkOptions(options) != CUMULON_HOST_OK)
    return CUMULON_HOST_BAD_ARGUMENT;
  const std::size_t columns = symmetric
                                  ? static_cast<std::size_t>(na)
                                  : static_cast<std::size_t>(na) + static_cast<std::size_t>(nb);
  const auto column = [&](std::size_t c) -> const cumulon_column & {
    return c < static_cast<std::size_t>(na) ? a[c] : b[c - static_cast<std::size_t>(na)];
  };
  for (std::size_t c = 0; c < columns; c++)
    if (!validColumn(&column(c), n)) return CUMULON_HOST_BAD_ARGUMENT;
  const cumulon_test_options &o = *options;
  const auto size = static_cast<std::size_t>(n);
  const InterruptPoll poll(o.interrupt, o.interrupt_context);
  try {
    std::vector<char> missing(columns);
    bool anyMissing = false;
    for (std::size_t c = 0; c < columns; c++) {
      missing[c] = hasMissing(column(c), size) ? 1 : 0;
      anyMissing = anyMissing || missing[c] != 0;
    }
    if (anyMissing && o.missing == CUMULON_MISSING_RAISE) {
      for (std::size_t c = 0; c < columns; c++)
        if (missing[c] != 0) {
          if (bad_column != nullptr) *bad_column = static_cast<std::int32_t>(c);
          break;
        }
      return CUMULON_HOST_MISSING;
    }
    // The rows every shared column is prepared on.
    std::vector<std::uint32_t> kept;
    const std::uint32_t *rows = nullptr;
    std::size_t m = size;
    const bool complete = anyMissing && o.missing == CUMULON_MISSING_COMPLETE;
    if (complete) {
      std::vector<const cumulon_column *> all(columns);
      for (std::size_t c = 0; c < columns; c++) all[c] = &column(c);
      kept = completeRows(all.data(), columns, size);
      rows = kept.data();
      m = kept.size();
    }
    const auto shared = [&](std::size_t c) { return complete || missing[c] == 0; };
    std::vector<SharedColumn> prepared(columns);
    parallelTasks(columns, o.threads, poll, [&](std::size_t c, const InterruptPoll &) {
      if (shared(c)) prepare(column(c), rows, m, o, prepared[c]);
    });
    // The pairs: a column against each later one (and itself) when symmetric.
    struct Pair {
      std::uint32_t i, j;
    };
    std::vector<Pair> pairs;
    pairs.reserve(symmetric ? cells / 2 + static_cast<std::size_t>(na) : cells);
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(nb); j++)
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(na); i++)
        if (!symmetric || i <= j) pairs.push_back({i, j});
    const auto na64 = static_cast<std::size_t>(na);
    parallelTasks(pairs.size(), o.threads, poll, [&](std::size_t k, const InterruptPoll &p) {
      const std::size_t i = pairs[k].i, j = pairs[k].j;
      const std::size_t cx = i, cy = symmetric ? j : na64 + j;
      cumulon_test_result r;
      clearResult(r);
      if (missing[cx] != 0 || missing[cy] != 0) {
        if (o.missing == CUMULON_MISSING_PROPAGATE) {
          r.flags = CUMULON_FLAG_MISSING | (missing[cx] != 0 ? CUMULON_FLAG_MISSING_IN_X : 0) |
                    (missing[cy] != 0 ? CUMULON_FLAG_MISSING_IN_Y : 0);
        } else if (o.missing == CUMULON_MISSING_PAIRWISE) {
          const cumulon_column *two[] = {&column(cx), &column(cy)};
          const std::vector<std::uint32_t> own = completeRows(two, 2, size);
          testRows(column(cx), column(cy), own.data(), own.size(), o, p, r);
        } else {
          sharedPair(prepared[cx], prepared[cy], m, o, p, r);
        }
      } else {
        sharedPair(prepared[cx], prepared[cy], m, o, p, r);
      }
      out.put(i + na64 * j, r);
      if (symmetric && i != j) {
        if ((r.flags & (CUMULON_FLAG_MISSING_IN_X | CUMULON_FLAG_MISSING_IN_Y)) != 0 &&
            (r.flags & (CUMULON_FLAG_MISSING_IN_X | CUMULON_FLAG_MISSING_IN_Y)) !=
                (CUMULON_FLAG_MISSING_IN_X | CUMULON_FLAG_MISSING_IN_Y))
          r.flags ^= CUMULON_FLAG_MISSING_IN_X | CUMULON_FLAG_MISSING_IN_Y;  // x and y swap
        out.put(j + na64 * i, r);
      }
    });
  } catch (const Interrupted &) {
    for (std::size_t k = 0; k < cells; k++) out.put(k, blank);
    return CUMULON_HOST_INTERRUPTED;
  } catch (...) {  // std::bad_alloc, or a thread that could not be had
    for (std::size_t k = 0; k < cells; k++) out.put(k, blank);
    return CUMULON_HOST_NO_MEMORY;
  }
  return CUMULON_HOST_OK;
}
