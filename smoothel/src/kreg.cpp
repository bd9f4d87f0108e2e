#include "kreg.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "sqpe.h"

namespace smoothel {
namespace {

// The failure texts, byte for byte as hosts know them: the blank before each newline and the
// leading blank of the kernel message, which has no newline, are part of the text.
constexpr char kNoTrainArray[] = "Memory allocation failed for X in kreg \n";
constexpr char kNoPredArray[] = "Memory allocation failed for XPRED in kreg \n";
constexpr char kNoTrainRow[] = "Memory allocation failed for X[] in kreg \n";
constexpr char kNoPredRow[] = "Memory allocation failed for XPRED[] in kreg \n";
constexpr char kBadKernel[] = " Error in the choice of kernel";
constexpr char kZeroWeights[] = "Division by zero in the kernel computation. \n";

// Each message is the whole format, with no arguments: none holds a conversion, so it is
// printed verbatim. The error-stream handle is read at every report, never cached, since the
// host engine may replace it between calls.
void reportOnErrorStream(const char *message) {
  static_cast<void>(S_newio_fprintf(S_newio_stderr, message));
}

void reportOnConsole(const char *message) {
  static_cast<void>(S_newio_printf(message));
}

// Negative counts behave as 0.
std::size_t countOf(std::int32_t count) {
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// a * b, or false when the product does not fit the platform's size type (a 32-bit host
// meets this with counts far below 2^31).
bool productFits(std::size_t a, std::size_t b, std::size_t &product) {
  if (b != 0 && a > SIZE_MAX / b) return false;
  product = a * b;
  return true;
}

// The scratch of one call (its blocks through common::Allocator, like common::Scratch): the two
// arrays of row pointers and the rows themselves. Whatever has been obtained is released when the
// object goes out of scope, on every path, in one fixed order: the prediction rows, the training
// rows, then the prediction array and the training array.
class ScratchRows {
 public:
  explicit ScratchRows(const Allocator &allocator) : allocator_(allocator) {}
  ScratchRows(const ScratchRows &) = delete;
  ScratchRows &operator=(const ScratchRows &) = delete;
  ~ScratchRows() {
    for (std::size_t j = 0; j < predRows_; ++j) give(pred_[j]);
    for (std::size_t i = 0; i < trainRows_; ++i) give(train_[i]);
    give(pred_);
    give(train_);
  }

  bool obtainTrainArray(std::size_t n) { return obtainBlock(n, sizeof(double *), train_); }
  bool obtainPredArray(std::size_t npred) { return obtainBlock(npred, sizeof(double *), pred_); }
  bool obtainTrainRows(std::size_t n, std::size_t ndim) {
    return obtainRows(train_, trainRows_, n, ndim);
  }
  bool obtainPredRows(std::size_t npred, std::size_t ndim) {
    return obtainRows(pred_, predRows_, npred, ndim);
  }

  double *const *train() const { return train_; }
  double *const *pred() const { return pred_; }

 private:
  // A request for zero elements succeeds without asking the allocator (whose answer to a
  // zero-byte request could be a null pointer); the block then stays null and is never
  // addressed.
  template <typename T>
  bool obtainBlock(std::size_t count, std::size_t elementBytes, T *&block) {
    std::size_t bytes = 0;
    if (!productFits(count, elementBytes, bytes)) return false;
    if (bytes == 0) return true;
    void *got = allocator_.obtain(bytes, allocator_.context);
    if (got == nullptr) return false;
    block = static_cast<T *>(got);
    return true;
  }

  // Rows are obtained one by one, in order; `obtained` counts the rows held, so a failure
  // part way releases exactly those. The size of all rows together must be expressible: it
  // is what makes every host index i + rows * k computed later fit the size type.
  bool obtainRows(double **rows, std::size_t &obtained, std::size_t count, std::size_t ndim) {
    // No rows is no request, however wide a row would be: a 32-bit host with n = 0 and a
    // huge ndim must fail at the prediction rows, where the first request is, not here.
    if (count == 0) return true;
    std::size_t rowBytes = 0;
    std::size_t allBytes = 0;
    if (!productFits(ndim, sizeof(double), rowBytes) || !productFits(count, rowBytes, allBytes))
      return false;
    for (std::size_t r = 0; r < count; ++r) {
      double *row = nullptr;
      if (!obtainBlock(ndim, sizeof(double), row)) return false;
      rows[r] = row;
      obtained = r + 1;
    }
    return true;
  }

  void give(void *block) {
    if (block != nullptr) allocator_.release(block, allocator_.context);
  }

  const Allocator &allocator_;
  double **train_ = nullptr;
  double **pred_ = nullptr;
  std::size_t trainRows_ = 0;
  std::size_t predRows_ = 0;
};

// Row r of an R-row column-major host matrix with ndim columns: rows[r][k] = m[r + R * k].
void copyIntoRows(const double *m, std::size_t rowCount, std::size_t ndim, double *const *rows) {
  for (std::size_t k = 0; k < ndim; ++k)
    for (std::size_t r = 0; r < rowCount; ++r) rows[r][k] = m[r + rowCount * k];
}

// The pair loop's form of t, in scalar: the same operations, the same roundings.
bool insideSupport(double q, const PairProblem &p) {
  const double t = p.takeDistance ? std::sqrt(q) : q;
  return t / p.scale < 1.0;
}

}  // namespace

// Found by bisection on the bits of the non-negative doubles, which order them as their values.
// Kept out of line, so that it is compiled for the library's base instruction set as the plain
// loop is, never inlined into the vector targets: inlined into the AVX2 loop, GCC 12's
// sanitizer build (-O2) took in a pair with t = 1 exactly (q = 0.25, scale 0.5) that the plain
// loop leaves out (fuzz corpus kernel-1); out of line, every build gives the plain loop's
// decisions.
__attribute__((noinline)) double supportLimit(const PairProblem &p) {
  std::uint64_t low = 0;                       // +0
  std::uint64_t high = 0x7FF0000000000000ull;  // +infinity: t is infinity or NaN, not < 1
  if (!insideSupport(0.0, p)) return 0.0;
  // insideSupport(low) holds and insideSupport(high) fails.
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (insideSupport(std::bit_cast<double>(mid), p))
      low = mid;
    else
      high = mid;
  }
  return std::bit_cast<double>(high);
}

std::size_t kregScalarPairs(const PairProblem &p) {
  for (std::size_t j = 0; j < p.npred; ++j) {
    const double *point = p.pred[j];
    double sumWeighted = 0.0;  // A
    double sumWeights = 0.0;   // W
    for (std::size_t i = 0; i < p.n; ++i) {
      const double *row = p.train[i];
      // The squared distance is summed from 0.0 in order of the coordinate; a tree or a
      // vector sum would round differently, and these bits are the result.
      double q = 0.0;
      for (std::size_t k = 0; k < p.ndim; ++k) {
        const double diff = row[k] - point[k];
        q = q + diff * diff;
      }
      if (p.takeDistance) q = std::sqrt(q);
      const double w = p.kernel(q / p.scale);
      // Both sums run in order of the training point, the product rounded before the add.
      sumWeighted = w * p.y[i] + sumWeighted;
      sumWeights = sumWeights + w;
    }
    // Only an exact zero stops the call; a NaN sum falls through and gives a NaN estimate.
    if (sumWeights == 0.0) return j;
    p.ypred[j] = sumWeighted / sumWeights;
  }
  return p.npred;
}

void kregCore(const double *x, const double *y, const double *xpred, double *ypred, std::int32_t n,
              std::int32_t ndim, std::int32_t npred, std::int32_t kernel, double h,
              const Allocator &allocator, PairLoop pairLoop) {
  const std::size_t trainCount = countOf(n);
  const std::size_t dims = countOf(ndim);
  const std::size_t predCount = countOf(npred);
  // The bandwidth is on the scale of a squared distance: the distance kernels divide by its
  // root, the others by h itself. A negative h is not rejected (its root is NaN). A code
  // without a row of the table never reaches the pair loop, so its scale is never used.
  const KernelEntry *const entry = kernelEntry(kernel);
  const bool takeDistance = entry != nullptr && entry->argument == KernelArgument::distance;
  const double scale = takeDistance ? std::sqrt(h) : h;

  ScratchRows scratch(allocator);
  if (!scratch.obtainTrainArray(trainCount)) return reportOnErrorStream(kNoTrainArray);
  if (!scratch.obtainPredArray(predCount)) return reportOnErrorStream(kNoPredArray);
  if (!scratch.obtainTrainRows(trainCount, dims)) return reportOnErrorStream(kNoTrainRow);
  if (!scratch.obtainPredRows(predCount, dims)) return reportOnErrorStream(kNoPredRow);
  copyIntoRows(x, trainCount, dims, scratch.train());
  copyIntoRows(xpred, predCount, dims, scratch.pred());

  // The code is checked only now, after the scratch is obtained and filled: an allocation
  // failure is the one message a bad code together with too little memory gives.
  if (entry == nullptr) return reportOnConsole(kBadKernel);
  const Kernel chosen = entry->function;

  const PairProblem problem{scratch.train(), scratch.pred(), y,         ypred,
                            trainCount,      dims,           predCount, chosen,
                            takeDistance,    scale};
  if (pairLoop(problem) < predCount) reportOnErrorStream(kZeroWeights);
}

}  // namespace smoothel
