/* The kernel table of smoothel, one row per kernel code, in order of the code. It is a list
 * macro so that one list serves C++ and C: kernels.h expands it into the library's constexpr
 * table (each row: its code, its name as the hosts' rules spell it, the argument kreg forms
 * for it, its function, the form the vector loops compute and its support), and a C program
 * (hosts/windows/host.c) takes the codes and names from it. Add a kernel here and everything
 * that iterates the table (the selection in kreg, the vector loops' choice, the tests, the
 * fuzz target, the benchmarks) takes it up; hosts/rules/host_rules.json must list it too.
 *
 * Columns: X(code, name, argument, function, vector, support), where
 *   argument  distance (t = d / sqrt(h)) or squaredDistance (t = d^2 / h);
 *   vector    the weight's shape in the vector loops (kreg_simd_loop.inc): uniform, cosine,
 *             oneMinus, biweight, triweight, gaussian, or eachLane (the scalar function is
 *             called on every lane);
 *   support   compact (weight +0 exactly when t >= 1, NaN included) or infinite. */
#ifndef SMOOTHEL_KERNEL_TABLE_H
#define SMOOTHEL_KERNEL_TABLE_H

#define SMOOTHEL_KERNELS(X)                                                  \
  X(1, "uniform", distance, kernUniform, uniform, compact)                   \
  X(2, "cosine", distance, kernCosine, cosine, compact)                      \
  X(3, "triangular", distance, kernTriangular, oneMinus, compact)            \
  X(4, "epanechnikov", squaredDistance, kernEpanechnikov, oneMinus, compact) \
  X(5, "biweight", squaredDistance, kernBiweight, biweight, compact)         \
  X(6, "triweight", squaredDistance, kernTriweight, triweight, compact)      \
  X(7, "gaussian", squaredDistance, kernGaussian, gaussian, infinite)

#endif
