// Calls the kreg export the way a host does: every vector, scalars included, in its own
// exactly-sized guarded block, with the process's output streams captured. After the call it
// checks that nothing but ypred changed and that no guard was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "host_vector.h"
#include "smoothel.h"

namespace kregtest {

// What a prediction point keeps when kreg does not write it.
constexpr double kUntouched = -7777.25;

// The six failure texts, written out here on purpose rather than taken from the library.
inline const std::string kNoX = "Memory allocation failed for X in kreg \n";
inline const std::string kNoXpred = "Memory allocation failed for XPRED in kreg \n";
inline const std::string kNoXRow = "Memory allocation failed for X[] in kreg \n";
inline const std::string kNoXpredRow = "Memory allocation failed for XPRED[] in kreg \n";
inline const std::string kBadKernel = " Error in the choice of kernel";
inline const std::string kZeroWeights = "Division by zero in the kernel computation. \n";

// Bit-for-bit equality, so that NaN inputs and NaN results compare as themselves.
inline bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The same estimates: equal bits, or NaN on both sides. C fixes which NaN survives where two
// meet only up to the compiler's order of the operands of + and *, so the sign and payload
// of a NaN estimate are not part of the result; every number is, to the bit.
inline bool sameEstimates(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j)
    if (std::memcmp(&a[j], &b[j], sizeof(double)) != 0 && !(a[j] != a[j] && b[j] != b[j]))
      return false;
  return true;
}

struct Call {
  std::vector<double> x;      // n-by-ndim, column-major
  std::vector<double> y;      // n
  std::vector<double> xpred;  // npred-by-ndim, column-major
  std::int32_t n = 0;
  std::int32_t ndim = 0;
  std::int32_t npred = 0;
  std::int32_t kernel = 1;
  double h = 1.0;
  std::vector<double> ypredIn;  // the caller's ypred; empty: npred (or 0) copies of kUntouched
};

struct Outcome {
  std::vector<double> ypred;
  testsupport::Captured streams;
};

inline Outcome callKreg(const Call &c) {
  using testsupport::HostVector;
  std::vector<double> ypredIn = c.ypredIn;
  if (ypredIn.empty() && c.npred > 0) ypredIn.assign(static_cast<std::size_t>(c.npred), kUntouched);
  HostVector<double> x(c.x), y(c.y), xpred(c.xpred), ypred(ypredIn);
  auto n = testsupport::scalar(c.n), ndim = testsupport::scalar(c.ndim),
       npred = testsupport::scalar(c.npred), kernel = testsupport::scalar(c.kernel);
  auto h = testsupport::scalar(c.h);
  Outcome o;
  o.streams = testsupport::captureStreams([&] {
    kreg(x.data(), y.data(), xpred.data(), ypred.data(), n.data(), ndim.data(), npred.data(),
         kernel.data(), h.data());
  });
  o.ypred = ypred.values();
  // kreg writes ypred only: the inputs and every scalar, the bandwidth above all, keep the
  // caller's values (compared bit for bit, so a NaN h counts too).
  EXPECT_TRUE(sameBits(x.values(), c.x));
  EXPECT_TRUE(sameBits(y.values(), c.y));
  EXPECT_TRUE(sameBits(xpred.values(), c.xpred));
  EXPECT_EQ(n[0], c.n);
  EXPECT_EQ(ndim[0], c.ndim);
  EXPECT_EQ(npred[0], c.npred);
  EXPECT_EQ(kernel[0], c.kernel);
  EXPECT_EQ(std::memcmp(h.data(), &c.h, sizeof(double)), 0) << "the caller's h was written";
  EXPECT_TRUE(x.intact() && y.intact() && xpred.intact() && ypred.intact() && n.intact() &&
              ndim.intact() && npred.intact() && kernel.intact() && h.intact());
  return o;
}

}  // namespace kregtest
