// The smoothing kernels and their table. Each maps its argument t to a weight; kreg forms t as
// d / sqrt(h) or as d^2 / h, as the kernel's row says (d the Euclidean distance, h the bandwidth
// on the scale of a squared distance), so in the scaled distance u = d / sqrt(h) they are
// the uniform, cosine, triangular, Epanechnikov, biweight, triweight and Gaussian shapes.
// They are shapes, not densities: kreg divides by the sum of the weights, so no normalising
// factor is applied.
//
// All share one signature so that kreg holds the chosen kernel as a single function
// pointer for a whole call. The cut-off kernels test t < 1 before computing anything else:
// t = 1 exactly gives 0, a NaN argument fails the test and gives 0, and a negative argument
// (a negative bandwidth) is deliberately neither rejected nor clamped.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel_table.h"

namespace smoothel {

using Kernel = double (*)(double);

// Code 1. The weight stays 0.5 right up to the edge of the support.
inline double kernUniform(double t) {
  if (t < 1.0) return 0.5;
  return 0.0;
}

// Code 2. The constant is pi/2 rounded to the nearest double, written out so that the
// product, and so the weight, is the same on every platform.
inline double kernCosine(double t) {
  if (t < 1.0) return std::cos(1.5707963267948966 * t);
  return 0.0;
}

// Code 3, on the distance: 1 - u.
inline double kernTriangular(double t) {
  if (t < 1.0) return 1.0 - t;
  return 0.0;
}

// Code 4: the same expression as code 3, but kreg hands it the squared distance, so the shape
// is 1 - u^2. The two codes must stay two functions of the table.
inline double kernEpanechnikov(double t) {
  if (t < 1.0) return 1.0 - t;
  return 0.0;
}

// Code 5: (1 - t) * (1 - t), two roundings, not a call to pow.
inline double kernBiweight(double t) {
  if (t < 1.0) return (1.0 - t) * (1.0 - t);
  return 0.0;
}

// Code 6: ((1 - t) * (1 - t)) * (1 - t), grouped from the left exactly so.
inline double kernTriweight(double t) {
  if (t < 1.0) return ((1.0 - t) * (1.0 - t)) * (1.0 - t);
  return 0.0;
}

// Code 7: no cut-off; the weight vanishes only when exp underflows, near t = 1490.
inline double kernGaussian(double t) {
  return std::exp(-0.5 * t);
}

// How kreg forms a kernel's argument from the distance d and the bandwidth h: d / sqrt(h) or
// d^2 / h. Which one a code takes is part of its definition (the triangular and Epanechnikov
// kernels differ in nothing else).
enum class KernelArgument { distance, squaredDistance };

// The form the vector loops compute a kernel's weight in (kreg_simd_loop.inc), each the same
// operations as the scalar function; eachLane calls the scalar function lane by lane.
enum class KernelVector { uniform, cosine, oneMinus, biweight, triweight, gaussian, eachLane };

// compact: the weight is +0 exactly where t < 1 fails (t >= 1 or NaN), which is what lets
// kreg skip training points outside the support (kreg_window.h); infinite: never cut off.
enum class KernelSupport { compact, infinite };

struct KernelEntry {
  std::int32_t code;  // the host's kernel code
  const char *name;   // as hosts/rules/host_rules.json names it
  KernelArgument argument;
  Kernel function;
  KernelVector vector;
  KernelSupport support;
};

// The kernel table (the rows are in kernel_table.h, which C reads too): everything that
// chooses, checks or sweeps kernels iterates it.
#define SMOOTHEL_KERNEL_ENTRY(code, name, argument, function, vector, support) \
  KernelEntry{code,                                                            \
              name,                                                            \
              KernelArgument::argument,                                        \
              function,                                                        \
              KernelVector::vector,                                            \
              KernelSupport::support},
inline constexpr KernelEntry kKernels[] = {SMOOTHEL_KERNELS(SMOOTHEL_KERNEL_ENTRY)};
#undef SMOOTHEL_KERNEL_ENTRY

// The row of a code, or nullptr for a code the table does not hold.
constexpr const KernelEntry *kernelEntry(std::int32_t code) {
  for (const KernelEntry &k : kKernels)
    if (k.code == code) return &k;
  return nullptr;
}

// The row whose function this is, or nullptr for a function not in the table (a test's own).
constexpr const KernelEntry *kernelEntryOf(Kernel function) {
  for (const KernelEntry &k : kKernels)
    if (k.function == function) return &k;
  return nullptr;
}

constexpr bool codesAreDistinctAndPositive() {
  for (const KernelEntry &a : kKernels) {
    if (a.code < 1) return false;
    for (const KernelEntry &b : kKernels)
      if (&a != &b && a.code == b.code) return false;
  }
  return true;
}
static_assert(codesAreDistinctAndPositive(), "a kernel code names one row of the table");

// One past the largest code of the table: a code no kernel has, for the tests and the seeds
// that need the nearest invalid code above the valid ones.
constexpr std::int32_t codePastTheTable() {
  std::int32_t largest = 0;
  for (const KernelEntry &k : kKernels)
    if (k.code > largest) largest = k.code;
  return largest + 1;
}

// The function for a code, or nullptr for any code the table does not hold.
constexpr Kernel kernelForCode(std::int32_t code) {
  const KernelEntry *k = kernelEntry(code);
  return k != nullptr ? k->function : nullptr;
}

// Whether kreg hands the code's kernel the distance rather than its square. A code without a
// row takes neither (kreg stops before it forms any argument): false.
constexpr bool kernelTakesDistance(std::int32_t code) {
  const KernelEntry *k = kernelEntry(code);
  return k != nullptr && k->argument == KernelArgument::distance;
}

}  // namespace smoothel
