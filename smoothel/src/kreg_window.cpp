#include "kreg_window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "common/scratch.h"
#include "kernels.h"
#include "kreg_simd.h"

namespace smoothel {
namespace {

// A point's first coordinate and its index: the training points and the prediction points,
// each sorted by both (the index only makes the order of equal coordinates fixed).
struct Key {
  double x;
  std::uint32_t index;
};

bool byCoordinate(const Key &a, const Key &b) {
  return a.x < b.x || (a.x == b.x && a.index < b.index);
}

// Prediction points taken through the inner loop together: as many as the widest vector
// loop carries at once (16 lanes), neighbours in their first coordinate, so that their
// windows overlap and their union stays narrow.
constexpr std::size_t kBlock = 16;

// Below this many prediction points the index (a sort of the training points) costs more
// than the pairs it saves could.
constexpr std::size_t kFewestPredictions = 64;

bool hasCutOff(Kernel kernel) {
  return kernel == kernUniform || kernel == kernCosine || kernel == kernTriangular ||
         kernel == kernEpanechnikov || kernel == kernBiweight || kernel == kernTriweight;
}

bool windowApplies(const PairProblem &p) {
  // A scale that is 0, negative or NaN is not a support radius: a negative h makes t negative,
  // inside for every pair; and the order argument below needs division by a positive number.
  if (!hasCutOff(p.kernel) || p.ndim == 0 || !(p.scale > 0.0)) return false;
  if (p.n > UINT32_MAX || p.npred > UINT32_MAX) return false;
  for (std::size_t i = 0; i < p.n; ++i)
    if (!std::isfinite(p.y[i])) return false;
  return true;
}

// The kernel's argument from the first coordinate alone, formed by the pair loop's own
// operations (the difference training minus prediction, its square, the root for the
// distance kernels, the division by the scale), and tested as the kernels test it. Every
// further coordinate adds a term >= 0 (or NaN) to the squared distance, and each rounded
// operation after it is monotone, so the whole pair's t is at least this one, or NaN: where
// this test fails, the kernel's own fails and the weight is +0.
bool mayWeigh(double x, double point, const PairProblem &p) {
  const double diff = x - point;
  double q = diff * diff;
  if (p.takeDistance) q = std::sqrt(q);
  return q / p.scale < 1.0;
}

// The training points of the current stretch of sorted keys, as a set of their indices: one
// bit per training point, and one summary bit per 64-bit word that has any bit set, so that
// the set is read back in order of the index at a cost that follows its size, not n.
class IndexSet {
 public:
  IndexSet(std::uint64_t *bits, std::uint64_t *summary) : bits_(bits), summary_(summary) {}
  void insert(std::size_t i) {
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    summary_[i / 4096] |= std::uint64_t{1} << (i / 64 % 64);
  }
  void erase(std::size_t i) {
    bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    if (bits_[i / 64] == 0) summary_[i / 4096] &= ~(std::uint64_t{1} << (i / 64 % 64));
  }
  // Calls f(i) for every index in the set, ascending.
  template <typename F>
  void forEach(std::size_t summaryWords, F f) const {
    for (std::size_t s = 0; s < summaryWords; ++s)
      for (std::uint64_t words = summary_[s]; words != 0; words &= words - 1) {
        const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
        for (std::uint64_t b = bits_[w]; b != 0; b &= b - 1)
          f(w * 64 + static_cast<std::size_t>(std::countr_zero(b)));
      }
  }

 private:
  std::uint64_t *bits_;
  std::uint64_t *summary_;
};

}  // namespace

std::size_t kregWindowPairs(const PairProblem &p, const Allocator &allocator, PairLoop inner) {
  if (!windowApplies(p)) return inner(p);
  const std::size_t n = p.n;
  const std::size_t npred = p.npred;
  common::Scratch<Key> trainKeys(allocator, n);
  common::Scratch<Key> predKeys(allocator, npred);
  common::Scratch<double> estimates(allocator, npred);
  common::Scratch<const double *> windowRows(allocator, n);
  common::Scratch<double> windowResponses(allocator, n);
  const std::size_t words = (n + 63) / 64;
  const std::size_t summaryWords = (words + 63) / 64;
  common::Scratch<std::uint64_t> marks(allocator, words + summaryWords);
  if (!trainKeys || !predKeys || !estimates || !windowRows || !windowResponses || !marks)
    return inner(p);
  Key *const train = trainKeys.elements().data();
  Key *const pred = predKeys.elements().data();
  double *const estimate = estimates.elements().data();
  const double **const rows = windowRows.elements().data();
  double *const responses = windowResponses.elements().data();
  std::fill(marks.elements().begin(), marks.elements().end(), std::uint64_t{0});
  IndexSet inUnion(marks.elements().data(), marks.elements().data() + words);

  // A training point whose first coordinate is NaN or infinite has a NaN or infinite squared
  // distance to every prediction point, so a NaN or infinite t (or NaN, with an infinite
  // scale): weight +0 everywhere. It is left out of the index.
  std::size_t indexed = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::isfinite(p.train[i][0]))
      train[indexed++] = {p.train[i][0], static_cast<std::uint32_t>(i)};
  std::sort(train, train + indexed, byCoordinate);

  // The first prediction point whose weight sum is exactly 0: the call ends there. A point
  // whose first coordinate is NaN or infinite is one (every weight +0, as above); so is one
  // the inner loop finds. Points after it are never written, so never computed.
  std::size_t firstZero = npred;
  std::size_t sorted = 0;
  for (std::size_t j = 0; j < npred; ++j) {
    if (std::isfinite(p.pred[j][0]))
      pred[sorted++] = {p.pred[j][0], static_cast<std::uint32_t>(j)};
    else if (firstZero == npred)
      firstZero = j;
  }
  std::sort(pred, pred + sorted, byCoordinate);

  // Each point's window is the stretch [from, to) of the sorted keys where mayWeigh holds:
  // |x - point|, rounded, never decreases as x moves away from the point, so the stretch is one
  // piece around it, and both of its ends move only forward as the point grows. So do the ends
  // [first, last) of a block's union, whose keys inUnion holds.
  std::size_t from = 0, to = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t b0 = 0; b0 < sorted; b0 += kBlock) {
    const double *blockRows[kBlock];
    std::size_t blockIndex[kBlock];
    std::size_t count = 0;
    std::size_t blockFirst = indexed, blockLast = 0;
    for (std::size_t b = b0; b < sorted && b < b0 + kBlock; ++b) {
      const std::size_t j = pred[b].index;
      if (j >= firstZero) continue;
      const double point = pred[b].x;
      while (from < indexed && train[from].x < point && !mayWeigh(train[from].x, point, p)) ++from;
      to = std::max(to, from);
      while (to < indexed && (train[to].x <= point || mayWeigh(train[to].x, point, p))) ++to;
      blockFirst = std::min(blockFirst, from);
      blockLast = std::max(blockLast, to);
      blockRows[count] = p.pred[j];
      blockIndex[count++] = j;
    }
    if (count == 0) continue;

    // The union of the block's windows, back in the order of the training points: the order
    // the plain loop adds their terms in, which must not be replaced by the sorted one.
    for (std::size_t r = first; r < last && r < blockFirst; ++r) inUnion.erase(train[r].index);
    for (std::size_t r = std::max(last, blockFirst); r < blockLast; ++r)
      inUnion.insert(train[r].index);
    first = blockFirst;
    last = blockLast;
    PairProblem window = p;
    if (last - first < n) {
      std::size_t inside = 0;
      inUnion.forEach(summaryWords, [&](std::size_t i) {
        rows[inside] = p.train[i];
        responses[inside] = p.y[i];
        ++inside;
      });
      window.train = rows;
      window.y = responses;
      window.n = inside;
    }

    // The inner loop stops at the first zero weight sum of the block; the block's later points
    // are taken up again after it.
    double out[kBlock];
    std::size_t done = 0;
    while (done < count) {
      window.pred = blockRows + done;
      window.ypred = out + done;
      window.npred = count - done;
      const std::size_t written = inner(window);
      for (std::size_t k = 0; k < written; ++k) estimate[blockIndex[done + k]] = out[done + k];
      if (done + written < count) firstZero = std::min(firstZero, blockIndex[done + written]);
      done += written + 1;
    }
  }

  for (std::size_t j = 0; j < firstZero; ++j) p.ypred[j] = estimate[j];
  return firstZero;
}

std::size_t kregPairs(const PairProblem &problem) {
  if (problem.npred < kFewestPredictions) return kregVectorPairs(problem);
  return kregWindowPairs(problem, standardAllocator(), kregVectorPairs);
}

}  // namespace smoothel
