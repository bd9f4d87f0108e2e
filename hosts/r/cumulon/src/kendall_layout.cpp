// The layout in which tau_EC's score gives Kendall's tau-b (host_rules.json, ranks.kendall),
// with the tie counts, in O(n log n): the rows ordered by x ascending and, within ties of x,
// by y descending; y replaced by its dense rank (ties equal). Written here rather than in R
// because R's general-purpose sorting and hashing take several times the library's own time
// at n = 1e6.
//
// stats[0..8]: n1, n2, n12 (pairs tied in x, in y, in both), then for the variance of S:
// sum t(t-1)(2t+5) over the tie groups of x and of y, sum t(t-1) for x and y, sum
// t(t-1)(t-2) for x and y. Group sizes are at most 2^31, so every sum is a whole number;
// they are exact in doubles below 2^53 (n up to about 10^5 for the cubic sums, where they
// matter only to the p-value's last bits above that).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One observation: the sort key and the other coordinate's key (both a value's bits, mapped
// so that unsigned order is numeric order), carried along so that no pass reads the input
// out of order; the y rank once y is ranked.
struct Row {
  std::uint64_t key;
  std::uint64_t other;
  std::int32_t yRank;
};

// Unsigned order of the result is the numeric order of v; -0 and +0 map to the same key.
std::uint64_t orderedBits(double v) {
  std::uint64_t bits = 0;
  if (v != 0.0) std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Stable LSD radix sort on the keys, 11 bits a pass (a pass where every key has the same
// digit is skipped). Several times faster than a comparison sort on doubles at n = 1e6.
void sortByKey(std::vector<Row> &rows, std::vector<Row> &scratch) {
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::size_t> start(kBuckets);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(start.begin(), start.end(), 0);
    for (const Row &r : rows) start[(r.key >> shift) & (kBuckets - 1)]++;
    if (std::find(start.begin(), start.end(), rows.size()) != start.end()) continue;
    std::size_t at = 0;
    for (std::size_t &s : start) at += std::exchange(s, at);
    for (const Row &r : rows) scratch[start[(r.key >> shift) & (kBuckets - 1)]++] = r;
    rows.swap(scratch);
  }
}

struct TieSums {
  double pairs = 0, v = 0, s1 = 0, s2 = 0;
  void add(double t) {
    pairs += t * (t - 1) / 2;
    v += t * (t - 1) * (2 * t + 5);
    s1 += t * (t - 1);
    s2 += t * (t - 1) * (t - 2);
  }
};

void layout(const double *x, const double *y, std::size_t len, int *ranks, double *stats) {
  std::vector<Row> rows(len), scratch(len);
  for (std::size_t i = 0; i < len; i++) rows[i] = {orderedBits(y[i]), orderedBits(x[i]), 0};
  sortByKey(rows, scratch);
  // Dense ranks of y, 1 for the smallest value, and y's tie groups; then, taken in
  // descending y order and sorted stably by x: x ascending, y descending within ties of x.
  TieSums ty;
  std::int32_t rank = 0;
  std::size_t runStart = 0;
  for (std::size_t k = 0; k < len; k++) {
    if (k > 0 && rows[k].key != rows[k - 1].key) {
      ty.add(static_cast<double>(k - runStart));
      runStart = k;
    }
    if (k == runStart) rank++;
    scratch[len - 1 - k] = {rows[k].other, rows[k].key, rank};
  }
  if (len > 0) ty.add(static_cast<double>(len - runStart));
  rows.swap(scratch);
  sortByKey(rows, scratch);
  TieSums tx;
  double joint = 0;
  std::size_t xStart = 0, jointStart = 0;
  for (std::size_t k = 0; k < len; k++) {
    ranks[k] = rows[k].yRank;
    if (k == 0) continue;
    const bool sameX = rows[k].key == rows[k - 1].key;
    if (!sameX) {
      tx.add(static_cast<double>(k - xStart));
      xStart = k;
    }
    if (!sameX || rows[k].yRank != rows[k - 1].yRank) {
      const double t = static_cast<double>(k - jointStart);
      joint += t * (t - 1) / 2;
      jointStart = k;
    }
  }
  if (len > 0) {
    tx.add(static_cast<double>(len - xStart));
    const double t = static_cast<double>(len - jointStart);
    joint += t * (t - 1) / 2;
  }
  const double out[] = {tx.pairs, ty.pairs, joint, tx.v, ty.v, tx.s1, ty.s1, tx.s2, ty.s2};
  std::copy(out, out + 9, stats);
}

}  // namespace

// .C entry. The scratch (16 bytes a row) may not be available: stats[0] is NaN then, and no
// exception reaches R.
extern "C" void cumulon_kendall_layout(const double *x, const double *y, const int *n, int *ranks,
                                       double *stats) {
  try {
    layout(x, y, *n > 0 ? static_cast<std::size_t>(*n) : 0, ranks, stats);
  } catch (...) {
    stats[0] = 0.0 / 0.0;
  }
}
