// The host's split of kreg (chunks that resume after a zero weight sum, spread over threads)
// against the plainest use of the library: one call per prediction point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kernel_regression.h"

namespace {

std::uint64_t bits(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(EstimateAt, EveryThreadCountGivesTheBitsOfOneCallPerPoint) {
  const unsigned seed = 41;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Two predictors in two clusters; a third of the prediction points lie between them, out
  // of the kernel's reach, and they come in runs as well as alone.
  const std::size_t n = 400, npred = 1000, d = 2;
  std::vector<double> x(n * d), y(n), points(npred * d);
  for (std::size_t i = 0; i < n; ++i) {
    const double c = i % 2 == 0 ? 0 : 10;
    x[i] = c + u(rng);
    x[i + n] = u(rng);
    y[i] = std::sin(x[i]) + u(rng);
  }
  for (std::size_t j = 0; j < npred; ++j) {
    points[j] = (j / 7) % 3 == 1 ? 5 + u(rng) : (j % 2 == 0 ? 0.0 : 10.0) + u(rng);
    points[j + npred] = u(rng);
  }
  const depreport::KregProblem p{x, y, d, 4, 0.5 * 0.5};

  std::vector<double> reference(npred);
  std::size_t zero = 0;
  for (std::size_t j = 0; j < npred; ++j) {
    const std::vector<double> one = {points[j], points[j + npred]};
    depreport::libKreg(x, y, 2, one, 1, p.kernel, p.h, &reference[j],
                       depreport::LibraryLines::discard);
    if (depreport::isUnwritten(reference[j])) ++zero;
  }
  ASSERT_GT(zero, npred / 4);

  for (unsigned threads : {1U, 2U, 3U, 7U}) {
    const depreport::Estimates e = depreport::estimateAt(
        p, points, npred, threads, depreport::LibraryLines::discard, depreport::Progress());
    for (std::size_t j = 0; j < npred; ++j) {
      if (depreport::isUnwritten(reference[j])) {
        EXPECT_EQ(e.status[j], depreport::PointStatus::zeroWeight) << threads << " " << j;
        EXPECT_TRUE(std::isnan(e.values[j]));
      } else {
        EXPECT_EQ(e.status[j], depreport::PointStatus::ok) << threads << " " << j;
        EXPECT_EQ(bits(e.values[j]), bits(reference[j])) << threads << " " << j;
      }
    }
  }
}

}  // namespace
