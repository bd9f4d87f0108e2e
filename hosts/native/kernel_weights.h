// The weight kreg gives a (training, prediction) pair, computed here with smoothel's own
// kernels (its kernel table, smoothel/src/kernels.h, read as an internal header) and formed
// as kreg forms it (kreg.cpp), so that what the host core decides about a point (has it any
// weight? are its weights subnormal?) and what it sums itself (the cross-validation scores)
// are what kreg would give, to the last bit. The differential tests
// (tests/native/test_kernel_*.cpp) hold these against kreg on every kernel: any change to
// how an argument is formed or a sum grouped here breaks them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernels.h"

namespace cumulon_host {

using KernelShape = smoothel::Kernel;
using smoothel::kernGaussian;

// A row of smoothel's kernel table, as the host core reads it.
struct KernelEntry {
  std::int32_t code;
  const char *name;
  KernelShape shape;
  bool takesDistance;  // t = d / sqrt(h); otherwise t = d^2 / h
  bool compact;        // weight 0 exactly when t >= 1
};

// smoothel's table, row by row in its order.
inline constexpr std::array<KernelEntry, std::size(smoothel::kKernels)> kKernels = [] {
  std::array<KernelEntry, std::size(smoothel::kKernels)> rows{};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const smoothel::KernelEntry &k = smoothel::kKernels[r];
    rows[r] = {k.code, k.name, k.function, k.argument == smoothel::KernelArgument::distance,
               k.support == smoothel::KernelSupport::compact};
  }
  return rows;
}();

// The row of a code, or nullptr for a code the table does not hold.
constexpr const KernelEntry *kernelEntry(std::int32_t code) {
  for (const KernelEntry &k : kKernels)
    if (k.code == code) return &k;
  return nullptr;
}

// A kernel at one bandwidth h (on the scale of a squared distance), as kreg sets it up: the
// distance kernels divide the root of the squared distance by sqrt(h), the others the squared
// distance by h.
struct PairWeight {
  KernelShape shape;
  bool takesDistance;
  double scale;

  PairWeight(const KernelEntry &k, double h)
      : shape(k.shape), takesDistance(k.takesDistance), scale(k.takesDistance ? std::sqrt(h) : h) {}

  double argument(double q) const { return (takesDistance ? std::sqrt(q) : q) / scale; }
  double operator()(double q) const { return shape(argument(q)); }
};

// The squared distance between training row i of the n-row column-major x and a point of
// ndim coordinates, summed from 0.0 in order of the coordinate, each difference training
// minus point, as kreg sums it.
inline double squaredDistance(const double *x, std::size_t n, std::size_t i, std::size_t ndim,
                              const double *point) {
  double q = 0.0;
  for (std::size_t k = 0; k < ndim; ++k) {
    const double diff = x[i + n * k] - point[k];
    q = q + diff * diff;
  }
  return q;
}

// The least argument at which kernGaussian gives exactly 0 (near t = 1490), found once by
// bisection on the C library's exp itself. exp is monotone, so every larger argument gives 0
// too: a test against this bound stands in for a call that would only return 0 (and raise the
// underflow the C library reports through errno at some cost).
inline double gaussianZeroFrom() {
  static const double bound = [] {
    double lo = 1000.0, hi = 2000.0;  // kernGaussian(lo) > 0, kernGaussian(hi) == 0
    for (;;) {
      const double mid = lo + (hi - lo) / 2;
      if (mid == lo || mid == hi) return hi;
      (kernGaussian(mid) > 0.0 ? lo : hi) = mid;
    }
  }();
  return bound;
}

// The least argument t at which kernGaussian(t) falls below `weight` (a positive double), by
// bisection on the C library's exp as above.
inline double gaussianBelowFrom(double weight) {
  double lo = 0.0, hi = 2000.0;  // kernGaussian(lo) >= weight, kernGaussian(hi) < weight
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) return hi;
    (kernGaussian(mid) >= weight ? lo : hi) = mid;
  }
}

// Below this, a point's largest Gaussian weight leaves its subnormal neighbours' rounding
// (2^-1075 each at most) below 2^-106 of it: summed over 2^31 rows still below 2^-75 of the
// weight sum. A point whose weights all lie below it is rescaled (CUMULON_POINT_RESCALED).
inline constexpr double kLeastFullWeight = 0x1p-969;

// The least argument whose Gaussian weight is below kLeastFullWeight, found once.
inline double gaussianPartialFrom() {
  static const double bound = gaussianBelowFrom(kLeastFullWeight);
  return bound;
}

}  // namespace cumulon_host
