// Sample statistics the BB tests judge simulations by, written plainly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace bb_test {

// Kendall's tau-a of continuous data by counting inversions in a merge sort.
inline double kendallTau(const std::vector<double> &x, const std::vector<double> &y) {
  const std::size_t n = x.size();
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  std::vector<double> ys(n), tmp(n);
  for (std::size_t i = 0; i < n; ++i) ys[i] = y[idx[i]];
  double inversions = 0.0;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (ys[j] < ys[i]) {
          inversions += static_cast<double>(mid - i);
          tmp[k++] = ys[j++];
        } else {
          tmp[k++] = ys[i++];
        }
      }
      while (i < mid) tmp[k++] = ys[i++];
      while (j < hi) tmp[k++] = ys[j++];
    }
    std::swap(ys, tmp);
  }
  return 1.0 - 4.0 * inversions / (static_cast<double>(n) * static_cast<double>(n - 1));
}

// The Kolmogorov-Smirnov distance of a sample from the uniform distribution on (0, 1).
inline double ksUniform(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    d = std::max({d, (static_cast<double>(i) + 1.0) / n - x[i], x[i] - static_cast<double>(i) / n});
  }
  return d;
}

}  // namespace bb_test
