// The C interface of kernel regression (kernel_regression.h): arguments checked once, then
// the core; no exception crosses into the host.
#include "kernel_regression.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "bandwidth_selection.h"
#include "kernel_estimates.h"

namespace cumulon_host {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest int32_t: kernelEstimates narrows the row count to that type for kreg.
constexpr std::int64_t kMaxRows = 2147483647;

bool allFinite(const double *v, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Checks what both entry points need. A null kreg passes here, since cross-validation runs without
// it; cumulon_kernel_estimates tests for it separately. kernelEstimates dereferences the
// kernelEntry result unchecked, so an unknown kernel code has to be stopped here.
bool optionsValid(const cumulon_kreg_options *o) {
  return o != nullptr && kernelEntry(o->kernel) != nullptr && (o->degree == 0 || o->degree == 1) &&
         o->threads >= 1;
}

// n rows of ndim columns, whose element count the size type holds.
bool shapeValid(std::int64_t n, std::int32_t ndim, std::int64_t least) {
  // ndim is known to be at least 1 before the next line divides by it.
  if (n < least || n > kMaxRows || ndim < 1) return false;
  // Dividing the limit avoids forming n * ndim * 8, which could wrap. With a 64-bit size type and
  // ndim = 2147483647, n may be at most 1073741824.
  return static_cast<std::uint64_t>(n) <= SIZE_MAX / 8 / static_cast<std::uint64_t>(ndim);
}

}  // namespace
}  // namespace cumulon_host

using namespace cumulon_host;

extern "C" {

// The initializer is positional, so it must follow the field order of the struct. The null kreg
// has to be replaced before cumulon_kernel_estimates accepts the options.
CUMULON_HOST_API void cumulon_kreg_options_init(cumulon_kreg_options *o) {
  if (o == nullptr) return;
  *o = cumulon_kreg_options{7, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr};
}

CUMULON_HOST_API int cumulon_kernel_estimates(const double *x, const double *y, int64_t n,
                                              int32_t ndim, const double *xpred, int64_t npred,
                                              const double *scale, double h,
                                              const cumulon_kreg_options *options,
                                              double *estimates, int32_t *reasons,
                                              int64_t *counts) {
  // Cleared before any check, so a rejected call also leaves zeros rather than old counts.
  if (counts != nullptr) std::fill(counts, counts + CUMULON_POINT_REASONS, 0);
  // The order matters: shapeValid establishes ndim >= 1 before npred is compared with a quotient
  // by ndim, and npred < 0 is ruled out before its cast to unsigned.
  if (x == nullptr || y == nullptr || !optionsValid(options) || options->kreg == nullptr ||
      !shapeValid(n, ndim, 1) || npred < 0 ||
      static_cast<std::uint64_t>(npred) > SIZE_MAX / 8 / static_cast<std::uint64_t>(ndim) ||
      (npred > 0 && (xpred == nullptr || estimates == nullptr)))
    return CUMULON_HOST_BAD_ARGUMENT;
  if (!std::isfinite(h) || !(h > 0.0)) return CUMULON_HOST_BAD_ARGUMENT;
  const std::size_t rows = static_cast<std::size_t>(n), dims = static_cast<std::size_t>(ndim);
  if (!allFinite(x, rows * dims) || !allFinite(y, rows)) return CUMULON_HOST_BAD_ARGUMENT;
  if (scale != nullptr)
    for (std::size_t k = 0; k < dims; ++k)
      if (!std::isfinite(scale[k]) || !(scale[k] > 0.0)) return CUMULON_HOST_BAD_ARGUMENT;
  try {
    Training t;
    // Finite inputs can still overflow when scaled: 1e300 / 1e-10 exceeds the largest double,
    // about 1.8e308.
    if (!prepareTraining(x, y, rows, dims, scale, t)) return CUMULON_HOST_BAD_ARGUMENT;
    // t keeps a pointer to the caller's y, not a copy, so y must stay valid until this returns.
    return kernelEstimates(t, *options, xpred, static_cast<std::size_t>(npred), scale, h, estimates,
                           reasons, counts);
  } catch (...) {  // std::bad_alloc: the only exception the core raises
    return CUMULON_HOST_NO_MEMORY;
  }
}

CUMULON_HOST_API int cumulon_bandwidth_cv(const double *x, const double *y, int64_t n, int32_t ndim,
                                          const cumulon_kreg_options *options, double *scale,
                                          cumulon_cv_result *result) {
  // Tested alone and first, because the reset below writes through result before the other
  // arguments are checked.
  if (result == nullptr) return CUMULON_HOST_BAD_ARGUMENT;
  *result = cumulon_cv_result{kNaN, kNaN, kNaN, 0, 0, 0};
  if (x == nullptr || y == nullptr || scale == nullptr || !optionsValid(options) ||
      !shapeValid(n, ndim, 2))
    return CUMULON_HOST_BAD_ARGUMENT;
  const std::size_t rows = static_cast<std::size_t>(n), dims = static_cast<std::size_t>(ndim);
  if (!allFinite(x, rows * dims) || !allFinite(y, rows)) return CUMULON_HOST_BAD_ARGUMENT;
  try {
    const int status = chooseBandwidth(x, y, rows, dims, *options, kCvMaxRows, scale, *result);
    // Any failure, an interrupt included, puts the NaN result back, so no partial choice is left
    // in it; scale is not reset here.
    if (status != CUMULON_HOST_OK) {
      *result = cumulon_cv_result{kNaN, kNaN, kNaN, 0, 0, 0};
    }
    return status;
  } catch (...) {
    *result = cumulon_cv_result{kNaN, kNaN, kNaN, 0, 0, 0};
    return CUMULON_HOST_NO_MEMORY;
  }
}

}  // extern "C"
