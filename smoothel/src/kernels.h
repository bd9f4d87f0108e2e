// The seven smoothing kernels. Each maps its argument t to a weight; kreg forms t as d / sqrt(h)
// for codes 1 to 3 and as d^2 / h for codes 4 to 7 (d the Euclidean distance, h the bandwidth
// on the scale of a squared distance), so in the scaled distance u = d / sqrt(h) they are
// the uniform, cosine, triangular, Epanechnikov, biweight, triweight and Gaussian shapes.
// They are shapes, not densities: kreg divides by the sum of the weights, so no normalising
// factor is applied.
//
// All seven share one signature so that kreg holds the chosen kernel as a single function
// pointer for a whole call. The cut-off kernels test t < 1 before computing anything else:
// t = 1 exactly gives 0, a NaN argument fails the test and gives 0, and a negative argument
// (a negative bandwidth) is deliberately neither rejected nor clamped.
#pragma once

#include <cmath>
#include <cstdint>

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

// The kernel table: the function for a code in 1..7, or nullptr for any other code.
inline Kernel kernelForCode(std::int32_t code) {
  switch (code) {
    case 1:
      return kernUniform;
    case 2:
      return kernCosine;
    case 3:
      return kernTriangular;
    case 4:
      return kernEpanechnikov;
    case 5:
      return kernBiweight;
    case 6:
      return kernTriweight;
    case 7:
      return kernGaussian;
    default:
      return nullptr;
  }
}

// Codes up to 3 (a signed comparison: the invalid codes 0 and below fall here too) take the
// distance; the others the squared distance.
inline bool kernelTakesDistance(std::int32_t code) {
  return code <= 3;
}

}  // namespace smoothel
