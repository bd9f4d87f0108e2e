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
// A training point's key carries its response too, so that a point entering a window is read
// from the sorted keys in order rather than fetched from anywhere in the host's vector (with one
// predictor, x is all of its row).
struct Key {
  double x;
  double y;
  std::uint32_t index;
  std::uint32_t position;  // a training key entering a union: its place among the sorted keys
};

// A lambda rather than a function, so that the sorts inline the comparison.
constexpr auto byCoordinate = [](const Key &a, const Key &b) {
  return a.x < b.x || (a.x == b.x && a.index < b.index);
};

// Prediction points taken through the inner loop together: as many as the widest vector
// loop carries at once (16 lanes), neighbours in their first coordinate, so that their
// windows overlap and their union stays narrow.
constexpr std::size_t kBlock = 16;

// Below this many prediction points the index (a sort of the training points) costs more
// than the pairs it saves could.
constexpr std::size_t kFewestPredictions = 64;

// The kernels of the table with a compact support; a kernel without a row is taken as having
// none.
bool hasCutOff(Kernel kernel) {
  const KernelEntry *const entry = kernelEntryOf(kernel);
  return entry != nullptr && entry->support == KernelSupport::compact;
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

// The pair's squared distance from the first coordinate alone, formed by the pair loop's own
// operations (the difference training minus prediction, its square), against the support's
// limit on q (supportLimit: q < limit exactly where the kernels' t < 1, with no root or
// division here). Every further coordinate adds a term >= 0 (or NaN) to the squared distance,
// so the whole pair's q is at least this one, or NaN: where this test fails, the kernel's own
// fails and the weight is +0.
bool mayWeigh(double x, double point, double limit) {
  const double diff = x - point;
  return diff * diff < limit;
}

// The training points of a block's union, in order of their index: what the inner loop reads.
// Their coordinates are copies, side by side in `coords` (ndim a point; rows[s] is
// coords + s * ndim), so that the inner loop reads its training points in sequence rather than
// from rows scattered over the heap in an order unrelated to the union's: reading them there was
// most of the inner loop's time.
struct Union {
  std::uint32_t *index;
  std::uint32_t *position;  // the place of each among the sorted keys
  double *coords;
  const double **rows;
  double *responses;
  std::size_t size;
};

// The keys by their coordinate, `spare` (as many keys) as the sort's second buffer: a radix
// sort on the coordinate's bits, 11 at a time from the lowest, each pass stable, so keys of
// equal coordinates keep the order they came in (the order of their index). Bits mapped so
// that their order as unsigned numbers is the order of the values (negative ones reversed):
// -0 sorts before +0, which the windows do not see (equal values are inside or outside
// together). A pass whose digit is the same in every key moves nothing and is skipped.
// About half the time of a comparison sort of the 10^5 keys of a typical call, which took a
// fifth of the call.
void sortByCoordinate(Key *keys, std::size_t count, Key *spare) {
  constexpr int kDigitBits = 11;
  constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  const auto orderBits = [](double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  };
  const auto digit = [](std::uint64_t bits, int pass) {
    return static_cast<std::size_t>(bits >> (pass * kDigitBits)) % kBuckets;
  };
  if (count == 0) return;
  // Every pass's counts from one reading of the keys (48 KiB of stack; count < 2^32).
  std::uint32_t start[kPasses][kBuckets] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bits = orderBits(keys[i].x);
    for (int pass = 0; pass < kPasses; ++pass) ++start[pass][digit(bits, pass)];
  }
  Key *from = keys, *to = spare;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::uint32_t *const at = start[pass];
    if (at[digit(orderBits(from[0].x), pass)] == count) continue;
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t c = at[b];
      at[b] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < count; ++i) to[at[digit(orderBits(from[i].x), pass)]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy_n(from, count, keys);
}

// A point's coordinates; up to four one by one, for a copy of a run-time length becomes a call
// to memmove, which costs more than such a point (with two coordinates, a quarter of the call).
inline void copyPoint(const double *from, std::size_t ndim, double *to) {
  switch (ndim) {
    case 4:
      to[3] = from[3];
      [[fallthrough]];
    case 3:
      to[2] = from[2];
      [[fallthrough]];
    case 2:
      to[1] = from[1];
      [[fallthrough]];
    case 1:
      to[0] = from[0];
      [[fallthrough]];
    case 0:
      break;
    default:
      std::copy_n(from, ndim, to);
  }
}

}  // namespace

std::size_t kregWindowPairs(const PairProblem &p, const Allocator &allocator, PairLoop inner) {
  if (!windowApplies(p)) return inner(p);
  const std::size_t n = p.n;
  const std::size_t npred = p.npred;
  common::Scratch<Key> trainKeys(allocator, n);
  common::Scratch<Key> predKeys(allocator, npred);
  common::Scratch<double> estimates(allocator, npred);
  // Two unions (the block's and the one it is made from) and the keys entering.
  const std::size_t ndim = p.ndim;
  if (n > SIZE_MAX / 2 / ndim) return inner(p);
  common::Scratch<std::uint32_t> unionIndex(allocator, 2 * n);
  common::Scratch<std::uint32_t> unionPosition(allocator, 2 * n);
  common::Scratch<double> unionCoords(allocator, 2 * n * ndim);
  common::Scratch<const double *> unionRows(allocator, 2 * n);
  common::Scratch<double> unionResponses(allocator, 2 * n);
  common::Scratch<Key> entering(allocator, n);
  if (!trainKeys || !predKeys || !estimates || !unionIndex || !unionPosition || !unionCoords ||
      !unionRows || !unionResponses || !entering)
    return inner(p);
  Key *const train = trainKeys.elements().data();
  Key *const pred = predKeys.elements().data();
  double *const estimate = estimates.elements().data();
  Key *const enter = entering.elements().data();
  Union current{unionIndex.elements().data(),     unionPosition.elements().data(),
                unionCoords.elements().data(),    unionRows.elements().data(),
                unionResponses.elements().data(), 0};
  Union next{current.index + n, current.position + n,  current.coords + n * ndim,
             current.rows + n,  current.responses + n, 0};

  // A training point whose first coordinate is NaN or infinite has a NaN or infinite squared
  // distance to every prediction point, so a NaN or infinite t (or NaN, with an infinite
  // scale): weight +0 everywhere. It is left out of the index.
  std::size_t indexed = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::isfinite(p.train[i][0]))
      train[indexed++] = {p.train[i][0], p.y[i], static_cast<std::uint32_t>(i), 0};
  sortByCoordinate(train, indexed, enter);

  // The first prediction point whose weight sum is exactly 0: the call ends there. A point
  // whose first coordinate is NaN or infinite is one (every weight +0, as above); so is one
  // the inner loop finds. Points after it are never written, so never computed.
  std::size_t firstZero = npred;
  std::size_t sorted = 0;
  for (std::size_t j = 0; j < npred; ++j) {
    if (std::isfinite(p.pred[j][0]))
      pred[sorted++] = {p.pred[j][0], 0.0, static_cast<std::uint32_t>(j), 0};
    else if (firstZero == npred)
      firstZero = j;
  }
  std::sort(pred, pred + sorted, byCoordinate);

  // Each point's window is the stretch [from, to) of the sorted keys where mayWeigh holds:
  // |x - point|, rounded, never decreases as x moves away from the point, so the stretch is one
  // piece around it, and both of its ends move only forward as the point grows. So do the ends
  // [first, last) of the union of a block's windows.
  const double limit = supportLimit(p);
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
      while (from < indexed && train[from].x < point && !mayWeigh(train[from].x, point, limit))
        ++from;
      to = std::max(to, from);
      while (to < indexed && (train[to].x <= point || mayWeigh(train[to].x, point, limit))) ++to;
      blockFirst = std::min(blockFirst, from);
      blockLast = std::max(blockLast, to);
      blockRows[count] = p.pred[j];
      blockIndex[count++] = j;
    }
    if (count == 0) continue;

    // The union of the block's windows, back in the order of the training points: the order
    // the plain loop adds their terms in, which must not be replaced by the sorted one. It is
    // the last block's, less the keys that left (those now before blockFirst among the sorted
    // keys), merged with those that entered (sorted by index), so each training point is
    // fetched once per stay rather than once per block.
    std::size_t entered = 0;
    for (std::size_t r = std::max(last, blockFirst); r < blockLast; ++r) {
      enter[entered] = train[r];
      enter[entered++].position = static_cast<std::uint32_t>(r);
    }
    if (entered > 0 || first < std::min(last, blockFirst)) {
      std::sort(enter, enter + entered,
                [](const Key &a, const Key &b) { return a.index < b.index; });
      std::size_t kept = 0, taken = 0, out = 0;
      while (kept < current.size || taken < entered) {
        if (taken == entered || (kept < current.size && current.index[kept] < enter[taken].index)) {
          if (current.position[kept] >= blockFirst) {
            next.index[out] = current.index[kept];
            next.position[out] = current.position[kept];
            next.rows[out] = next.coords + out * ndim;
            copyPoint(current.rows[kept], ndim, next.coords + out * ndim);
            next.responses[out] = current.responses[kept];
            ++out;
          }
          ++kept;
        } else {
          const Key &k = enter[taken++];
          next.index[out] = k.index;
          next.position[out] = k.position;
          // The first coordinate from the key, which holds it: with one predictor the row
          // itself, somewhere on the heap, is never read again.
          double *const dest = next.coords + out * ndim;
          next.rows[out] = dest;
          dest[0] = k.x;
          if (ndim > 1) copyPoint(p.train[k.index] + 1, ndim - 1, dest + 1);
          next.responses[out] = k.y;
          ++out;
        }
      }
      next.size = out;
      std::swap(current, next);
    }
    first = blockFirst;
    last = blockLast;
    PairProblem window = p;
    window.train = current.rows;
    window.y = current.responses;
    window.n = current.size;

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
