// kreg through its export, against worked values: which points count, how they are summed,
// where the call stops and what it prints.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernels.h"
#include "kreg_harness.h"
#include "sqpe.h"

namespace {

using kregtest::Call;
using kregtest::callKreg;
using kregtest::kUntouched;

void expectQuiet(const kregtest::Outcome &o) {
  EXPECT_EQ(o.streams.out, "");
  EXPECT_EQ(o.streams.err, "");
}

TEST(KregEstimates, NoCoordinatesGiveTheMeanOfYSummedInOrder) {
  // Every distance is 0, so every weight is the kernel's value at 0. The responses are chosen
  // so that only the in-order sum ((1e16 + 1) - 1e16) + 1 = 1 gives the mean 0.25; summed in
  // reverse or in pairs they give 0 or 0.5.
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    const int code = k.code;
    Call c;
    c.y = {1e16, 1.0, -1e16, 1.0};
    c.n = 4;
    c.ndim = 0;
    c.npred = 2;
    c.kernel = code;
    c.h = 0.7;
    const auto o = callKreg(c);
    EXPECT_EQ(o.ypred, (std::vector<double>{0.25, 0.25})) << "code " << code;
    expectQuiet(o);
  }
}

TEST(KregEstimates, UniformGivesThePlainMeanOfThePointsStrictlyInside) {
  // Two-dimensional, column-major. Around (0, 0) with sqrt(h) = 2: (0,0), (1,1) and (0,-1)
  // are inside, (2,0) lies exactly on the edge and counts for nothing, (3,3) is outside.
  // Around (3, 2) only (3,3) is inside.
  Call c;
  c.x = {0, 1, 0, 2, 3, /* second coordinate */ 0, 1, -1, 0, 3};
  c.y = {1, 2, 4, 8, 16};
  c.xpred = {0, 3, /* second coordinate */ 0, 2};
  c.n = 5;
  c.ndim = 2;
  c.npred = 2;
  c.kernel = 1;
  c.h = 4.0;
  const auto o = callKreg(c);
  EXPECT_EQ(o.ypred, (std::vector<double>{7.0 / 3.0, 16.0}));
  expectQuiet(o);
}

TEST(KregEstimates, OnePointInsideGivesItsResponse) {
  // Each prediction point has exactly one training point within sqrt(h) = 2.
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    if (k.support != smoothel::KernelSupport::compact) continue;
    const int code = k.code;
    Call c;
    c.x = {0, 5, 10};
    c.y = {3.7, -2.0, 9.1};
    c.xpred = {0.6, 5.3, 11.1};
    c.n = 3;
    c.ndim = 1;
    c.npred = 3;
    c.kernel = code;
    c.h = 4.0;
    const auto o = callKreg(c);
    expectQuiet(o);
    ASSERT_EQ(o.ypred.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
      if (code == 1)
        EXPECT_EQ(o.ypred[j], c.y[j]);  // 0.5 * y / 0.5 is exact
      else
        EXPECT_DOUBLE_EQ(o.ypred[j], c.y[j]) << "code " << code;  // (w * y) / w
    }
  }
}

TEST(KregEstimates, TriangularAndEpanechnikovWeighTheSameDataDifferently) {
  // u = 0.125 and 0.375: 1 - u gives weights 7/8, 5/8; 1 - u^2 gives 63/64, 55/64. All sums
  // are exact, so the estimates are the correctly rounded 5/12 and 55/118.
  const double expected[] = {5.0 / 12.0, 55.0 / 118.0};
  for (int code : {3, 4}) {
    Call c;
    c.x = {0, 1};
    c.y = {0, 1};
    c.xpred = {0.25};
    c.n = 2;
    c.ndim = 1;
    c.npred = 1;
    c.kernel = code;
    c.h = 4.0;
    const auto o = callKreg(c);
    EXPECT_EQ(o.ypred, std::vector<double>{expected[code - 3]}) << "code " << code;
    expectQuiet(o);
  }
}

TEST(KregEstimates, NegativeBandwidthWeighsFarPointsMore) {
  // Under codes 4 to 7, t = -d^2: the weights are 1 + d^2, (1 + d^2)^2, (1 + d^2)^3 and
  // exp(d^2 / 2) at d = 0, 1, 3: all at least 1, growing with the distance.
  const double e05 = std::exp(0.5), e45 = std::exp(4.5);
  const double expected[] = {45.0 / 13.0, 409.0 / 105.0, 4017.0 / 1009.0,
                             (1.0 + 2.0 * e05 + 4.0 * e45) / (1.0 + e05 + e45)};
  for (int code = 4; code <= 7; ++code) {
    Call c;
    c.x = {0, 1, 3};
    c.y = {1, 2, 4};
    c.xpred = {0};
    c.n = 3;
    c.ndim = 1;
    c.npred = 1;
    c.kernel = code;
    c.h = -1.0;
    const auto o = callKreg(c);
    expectQuiet(o);
    ASSERT_EQ(o.ypred.size(), 1u);
    if (code < 7)
      EXPECT_EQ(o.ypred[0], expected[code - 4]) << "code " << code;
    else
      EXPECT_NEAR(o.ypred[0], expected[3], 1e-14);
  }
}

TEST(KregEstimates, TheCallersBandwidthIsNeverWritten) {
  // callKreg compares h bit for bit after every call; here under the codes that take its
  // root, with values whose root differs from themselves, NaN included.
  for (int code : {1, 2, 3, 0, 7})
    for (double h : {2.25, 0.5, -4.0, std::numeric_limits<double>::quiet_NaN()}) {
      Call c;
      c.x = {0, 1};
      c.y = {1, 2};
      c.xpred = {0.5};
      c.n = 2;
      c.ndim = 1;
      c.npred = 1;
      c.kernel = code;
      c.h = h;
      callKreg(c);
    }
}

// A call whose weight sum vanishes at one prediction point.
Call farPointCall(int code, double h) {
  Call c;
  c.x = {0, 1, 2};
  c.y = {1, 2, 3};
  c.xpred = {0.5, 100.0, 1.5};  // the middle one is out of every kernel's reach
  c.n = 3;
  c.ndim = 1;
  c.npred = 3;
  c.kernel = code;
  c.h = h;
  return c;
}

TEST(KregStops, AFarPredictionPointKeepsTheEstimatesBeforeIt) {
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    const int code = k.code;
    const auto o = callKreg(farPointCall(code, 1.0));
    EXPECT_EQ(o.streams.err, kregtest::kZeroWeights) << "code " << code;
    EXPECT_EQ(o.streams.out, "");
    // The first estimate is the one the point gets on its own; the rest are not written.
    Call alone = farPointCall(code, 1.0);
    alone.xpred = {0.5};
    alone.npred = 1;
    const auto single = callKreg(alone);
    ASSERT_EQ(o.ypred.size(), 3u);
    EXPECT_EQ(o.ypred[0], single.ypred[0]) << "code " << code;
    EXPECT_EQ(o.ypred[1], kUntouched);
    EXPECT_EQ(o.ypred[2], kUntouched);
  }
  EXPECT_EQ(callKreg(farPointCall(1, 1.0)).ypred[0], 1.5);
}

TEST(KregStops, NoTrainingPointsGiveTheDivisionMessage) {
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    const int code = k.code;
    Call c;
    c.n = 0;
    c.ndim = 2;
    c.npred = 2;
    c.xpred = {1, 2, 3, 4};
    c.kernel = code;
    const auto o = callKreg(c);
    EXPECT_EQ(o.streams.err, kregtest::kZeroWeights);
    EXPECT_EQ(o.streams.out, "");
    EXPECT_EQ(o.ypred, (std::vector<double>{kUntouched, kUntouched}));
  }
}

TEST(KregStops, ZeroBandwidthLeavesNoWeightAtAPositiveDistance) {
  // h = 0: t = d / 0 = +inf for every training point, so W = 0 under every code.
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    const int code = k.code;
    const auto o = callKreg(farPointCall(code, 0.0));
    EXPECT_EQ(o.streams.err, kregtest::kZeroWeights) << "code " << code;
    EXPECT_EQ(o.ypred, (std::vector<double>{kUntouched, kUntouched, kUntouched}));
  }
}

TEST(KregStops, NotANumberCasesNeverCrash) {
  // Where the value is left open we give: a coincident point at h = 0 makes t = 0/0 = NaN,
  // weight 0 under a cut-off (so the division message) and NaN under the Gaussian (so a NaN
  // estimate); a negative h under codes 1 to 3 makes every t NaN (the division message).
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    const int code = k.code;
    Call c = farPointCall(code, 0.0);
    c.xpred = {1.0};
    c.npred = 1;
    const auto o = callKreg(c);
    if (k.support == smoothel::KernelSupport::compact) {
      EXPECT_EQ(o.streams.err, kregtest::kZeroWeights) << "code " << code;
      EXPECT_EQ(o.ypred[0], kUntouched);
    } else {
      EXPECT_EQ(o.streams.err, "");
      EXPECT_TRUE(std::isnan(o.ypred[0]));
    }
  }
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    if (k.argument != smoothel::KernelArgument::distance) continue;
    const auto o = callKreg(farPointCall(k.code, -1.0));
    const int code = k.code;
    EXPECT_EQ(o.streams.err, kregtest::kZeroWeights) << "code " << code;
    EXPECT_EQ(o.ypred[0], kUntouched);
  }
}

TEST(KregStops, AnInvalidCodeIsReportedOnTheConsoleAfterTheScratchIsFilled) {
  for (std::int32_t code : {0, smoothel::codePastTheTable(), -3, INT_MIN, INT_MAX})
    for (std::int32_t npred : {0, 2}) {
      Call c;
      c.x = {0, 1};
      c.y = {1, 2};
      c.xpred = std::vector<double>(static_cast<std::size_t>(npred), 0.5);
      c.n = 2;
      c.ndim = 1;
      c.npred = npred;
      c.kernel = code;
      const auto o = callKreg(c);
      // Even with no prediction point: the code is checked only once the scratch is ready.
      EXPECT_EQ(o.streams.out, kregtest::kBadKernel) << "code " << code << " npred " << npred;
      EXPECT_EQ(o.streams.err, "");
      EXPECT_EQ(o.ypred, std::vector<double>(static_cast<std::size_t>(npred), kUntouched));
    }
}

TEST(KregStops, NoPredictionPointWithAValidCodeIsSilent) {
  Call c;
  c.x = {0, 1};
  c.y = {1, 2};
  c.n = 2;
  c.ndim = 1;
  c.npred = 0;
  c.kernel = 4;
  expectQuiet(callKreg(c));
}

TEST(KregCounts, NegativeCountsBehaveAsZero) {
  Call noTraining;  // n < 0: as n = 0, the division message
  noTraining.n = -5;
  noTraining.ndim = 1;
  noTraining.npred = 1;
  noTraining.xpred = {0.0};
  auto o = callKreg(noTraining);
  EXPECT_EQ(o.streams.err, kregtest::kZeroWeights);
  EXPECT_EQ(o.ypred, std::vector<double>{kUntouched});

  Call noCoordinates;  // ndim < 0: as ndim = 0, the mean of y
  noCoordinates.y = {1, 2, 6};
  noCoordinates.n = 3;
  noCoordinates.ndim = -2;
  noCoordinates.npred = 1;
  o = callKreg(noCoordinates);
  expectQuiet(o);
  EXPECT_EQ(o.ypred, std::vector<double>{3.0});

  Call noPrediction;  // npred < 0: as npred = 0, nothing written or printed
  noPrediction.x = {0};
  noPrediction.y = {1};
  noPrediction.n = 1;
  noPrediction.ndim = 1;
  noPrediction.npred = INT_MIN;
  expectQuiet(callKreg(noPrediction));
}

TEST(KregMessages, TheErrorStreamHandleIsReadAtEveryReport) {
  // Our engine layer prints nothing on a null handle: while the host holds one, the message
  // goes nowhere; once the handle is back, it reaches standard error again.
  Call c;
  c.n = 0;
  c.ndim = 1;
  c.npred = 1;
  c.xpred = {0.0};
  void *const saved = S_newio_stderr;
  S_newio_stderr = nullptr;
  const auto muted = callKreg(c);
  S_newio_stderr = saved;
  EXPECT_EQ(muted.streams.err, "");
  EXPECT_EQ(callKreg(c).streams.err, kregtest::kZeroWeights);
}

}  // namespace
