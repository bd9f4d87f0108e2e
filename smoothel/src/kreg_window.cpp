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

// The stretch [first, last) of the sorted training keys for which mayWeigh holds at `point`
// (finite): |x - point|, rounded, never decreases as x moves away from the point, so the
// stretch is one piece around it.
void windowOf(const Key *keys, std::size_t count, double point, const PairProblem &p,
              std::size_t &first, std::size_t &last) {
  const Key *begin = std::partition_point(
      keys, keys + count, [&](const Key &k) { return k.x < point && !mayWeigh(k.x, point, p); });
  const Key *end = std::partition_point(
      begin, keys + count, [&](const Key &k) { return k.x <= point || mayWeigh(k.x, point, p); });
  first = static_cast<std::size_t>(begin - keys);
  last = static_cast<std::size_t>(end - keys);
}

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
  common::Scratch<std::uint64_t> marks(allocator, (n + 63) / 64);
  if (!trainKeys || !predKeys || !estimates || !windowRows || !windowResponses || !marks)
    return inner(p);
  Key *const train = trainKeys.elements().data();
  Key *const pred = predKeys.elements().data();
  double *const estimate = estimates.elements().data();
  const double **const rows = windowRows.elements().data();
  double *const responses = windowResponses.elements().data();
  std::uint64_t *const mark = marks.elements().data();
  std::fill(mark, mark + marks.elements().size(), std::uint64_t{0});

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

  for (std::size_t b0 = 0; b0 < sorted; b0 += kBlock) {
    const double *blockRows[kBlock];
    std::size_t blockIndex[kBlock];
    std::size_t count = 0;
    std::size_t first = indexed;
    std::size_t last = 0;
    for (std::size_t b = b0; b < sorted && b < b0 + kBlock; ++b) {
      const std::size_t j = pred[b].index;
      if (j >= firstZero) continue;
      std::size_t from = 0, to = 0;
      windowOf(train, indexed, pred[b].x, p, from, to);
      first = std::min(first, from);
      last = std::max(last, to);
      blockRows[count] = p.pred[j];
      blockIndex[count++] = j;
    }
    if (count == 0) continue;

    // The union of the block's windows, back in the order of the training points: the order
    // the plain loop adds their terms in, which must not be replaced by the sorted one.
    PairProblem window = p;
    if (last - first < n) {
      std::size_t lowWord = SIZE_MAX, highWord = 0;
      for (std::size_t r = first; r < last; ++r) {
        const std::size_t i = train[r].index;
        mark[i / 64] |= std::uint64_t{1} << (i % 64);
        lowWord = std::min(lowWord, i / 64);
        highWord = std::max(highWord, i / 64);
      }
      std::size_t inside = 0;
      for (std::size_t w = lowWord; first < last && w <= highWord; ++w) {
        std::uint64_t bits = mark[w];
        mark[w] = 0;
        while (bits != 0) {
          const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
          bits &= bits - 1;
          rows[inside] = p.train[i];
          responses[inside] = p.y[i];
          ++inside;
        }
      }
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
