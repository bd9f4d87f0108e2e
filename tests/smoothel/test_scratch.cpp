// The scratch memory of kreg, through the core with an injected allocator: each allocation
// stage fails in turn, and every path must print its one message and give back exactly what
// it obtained, in the fixed release order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "kernels.h"
#include "kreg.h"
#include "kreg_harness.h"

namespace {

// Hands out blocks from malloc, refuses the failAt-th request (1-based; 0: none), and records
// every request and release. With `tokens`, it hands out small patterned blocks instead of
// the size asked for, so a test can ask for more than the machine holds: the core must then
// not touch them, which intactTokens() checks (and ASan, which sees only the small block).
class RecordingAllocator {
 public:
  explicit RecordingAllocator(int failAt = 0, bool tokens = false)
      : failAt_(failAt), tokens_(tokens) {}
  RecordingAllocator(const RecordingAllocator &) = delete;
  RecordingAllocator &operator=(const RecordingAllocator &) = delete;
  ~RecordingAllocator() {
    for (void *b : tokens_ ? obtained : live()) std::free(b);
  }

  smoothel::Allocator allocator() { return {&obtainHook, &releaseHook, this}; }

  std::vector<std::size_t> requested;  // bytes, in order, refused ones included
  std::vector<void *> obtained;        // blocks handed out, in order
  std::vector<void *> released;        // blocks given back, in order
  bool strayRelease = false;           // a block given back that we never handed out, or twice

  // True when no token was written, except that the first `xRows` slots of the first token
  // (the X array) hold the X rows handed out after the two arrays.
  bool intactTokens(std::size_t xRows) const {
    for (std::size_t t = 0; t < obtained.size(); ++t) {
      const auto *bytes = static_cast<const unsigned char *>(obtained[t]);
      std::size_t from = 0;
      if (t == 0) {
        from = xRows * sizeof(void *);
        for (std::size_t r = 0; r < xRows; ++r)
          if (std::memcmp(bytes + r * sizeof(void *), &obtained[2 + r], sizeof(void *)) != 0)
            return false;
      }
      for (std::size_t i = from; i < kTokenBytes; ++i)
        if (bytes[i] != kPattern) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kTokenBytes = 64;
  static constexpr unsigned char kPattern = 0x5A;

  static void *obtainHook(std::size_t bytes, void *self) {
    auto &a = *static_cast<RecordingAllocator *>(self);
    a.requested.push_back(bytes);
    if (static_cast<int>(a.requested.size()) == a.failAt_) return nullptr;
    void *b = std::malloc(a.tokens_ ? kTokenBytes : bytes);
    if (b == nullptr) std::abort();
    if (a.tokens_) std::memset(b, kPattern, kTokenBytes);
    a.obtained.push_back(b);
    return b;
  }
  static void releaseHook(void *block, void *self) {
    auto &a = *static_cast<RecordingAllocator *>(self);
    const auto live = a.live();
    if (std::find(live.begin(), live.end(), block) == live.end()) {
      a.strayRelease = true;
      return;
    }
    a.released.push_back(block);
    if (!a.tokens_) std::free(block);  // tokens stay readable for intactTokens()
  }
  std::vector<void *> live() const {
    std::vector<void *> out;
    for (void *b : obtained)
      if (std::find(released.begin(), released.end(), b) == released.end()) out.push_back(b);
    return out;
  }

  int failAt_;
  bool tokens_;
};

// The order in which blocks must come back, given those handed out in request order
// (X array, XPRED array, n rows of X, npred rows of XPRED, cut short by a failure): every
// XPRED row, every X row, the XPRED array, the X array, restricted to what exists.
std::vector<void *> expectedReleaseOrder(const std::vector<void *> &got, std::size_t n) {
  std::vector<void *> order;
  const std::size_t xRows = got.size() > 2 ? std::min(n, got.size() - 2) : 0;
  for (std::size_t b = 2 + xRows; b < got.size(); ++b) order.push_back(got[b]);
  for (std::size_t b = 2; b < 2 + xRows; ++b) order.push_back(got[b]);
  if (got.size() > 1) order.push_back(got[1]);
  if (got.size() > 0) order.push_back(got[0]);
  return order;
}

// Three training points and two prediction points in two dimensions: seven requests, in the
// order X array, XPRED array, X[0..2], XPRED[0..1].
struct Fixture {
  std::vector<double> x{0, 1, 2, 0, 1, 2};
  std::vector<double> y{1, 2, 3};
  std::vector<double> xpred{0.5, 1.5, 0.5, 1.5};
  std::vector<double> ypred{kregtest::kUntouched, kregtest::kUntouched};

  testsupport::Captured run(RecordingAllocator &a, std::int32_t kernel) {
    const smoothel::Allocator alloc = a.allocator();
    return testsupport::captureStreams([&] {
      smoothel::kregCore(x.data(), y.data(), xpred.data(), ypred.data(), 3, 2, 2, kernel, 1.0,
                         alloc);
    });
  }
};

TEST(KregScratch, EachFailingStagePrintsItsMessageAndReleasesWhatItHeld) {
  const std::string stageMessage[] = {
      kregtest::kNoX,    kregtest::kNoXpred,    kregtest::kNoXRow,    kregtest::kNoXRow,
      kregtest::kNoXRow, kregtest::kNoXpredRow, kregtest::kNoXpredRow};
  // An invalid code changes nothing here: it is checked only after the scratch is complete,
  // so a failed allocation is the only message.
  for (std::int32_t kernel : {2, 0, 9})
    for (int failAt = 1; failAt <= 7; ++failAt) {
      SCOPED_TRACE("kernel " + std::to_string(kernel) + ", request " + std::to_string(failAt) +
                   " refused");
      Fixture f;
      RecordingAllocator a(failAt);
      const auto streams = f.run(a, kernel);
      EXPECT_EQ(streams.err, stageMessage[failAt - 1]);
      EXPECT_EQ(streams.out, "");
      EXPECT_EQ(f.ypred, (std::vector<double>{kregtest::kUntouched, kregtest::kUntouched}));
      // No request after the refused one, and every block handed out came back in order.
      EXPECT_EQ(a.requested.size(), static_cast<std::size_t>(failAt));
      EXPECT_EQ(a.obtained.size(), static_cast<std::size_t>(failAt - 1));
      EXPECT_EQ(a.released, expectedReleaseOrder(a.obtained, 3));
      EXPECT_FALSE(a.strayRelease);
    }
}

TEST(KregScratch, EveryOtherPathReleasesEverythingInOrder) {
  struct Case {
    const char *what;
    std::int32_t kernel;
    std::vector<double> xpred;
    std::string out, err;
  };
  const Case cases[] = {
      {"estimates", 1, {0.5, 1.5, 0.5, 1.5}, "", ""},
      {"invalid code",
       smoothel::codePastTheTable(),
       {0.5, 1.5, 0.5, 1.5},
       kregtest::kBadKernel,
       ""},
      {"zero weights", 1, {0.5, 90, 0.5, 90}, "", kregtest::kZeroWeights},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.xpred = c.xpred;
    RecordingAllocator a;
    const auto streams = f.run(a, c.kernel);
    EXPECT_EQ(streams.out, c.out);
    EXPECT_EQ(streams.err, c.err);
    // The sizes: two arrays of row pointers, then one row of ndim doubles per point.
    const std::size_t p = sizeof(double *), row = 2 * sizeof(double);
    EXPECT_EQ(a.requested, (std::vector<std::size_t>{3 * p, 2 * p, row, row, row, row, row}));
    EXPECT_EQ(a.released, expectedReleaseOrder(a.obtained, 3));
    EXPECT_FALSE(a.strayRelease);
  }
}

TEST(KregScratch, ZeroElementRequestsSucceedWithoutTheAllocator) {
  // Even an allocator that refuses everything cannot fail a call that needs no bytes.
  std::vector<double> y{1, 2, 6};
  double ypred = kregtest::kUntouched;
  RecordingAllocator refuseFirst(1), refuseThird(3);
  auto streams = testsupport::captureStreams([&] {
    const smoothel::Allocator alloc = refuseFirst.allocator();
    smoothel::kregCore(nullptr, nullptr, nullptr, nullptr, 0, 5, 0, 1, 1.0, alloc);
  });
  EXPECT_EQ(streams.err, "");
  EXPECT_EQ(streams.out, "");
  EXPECT_TRUE(refuseFirst.requested.empty());

  // ndim = 0: the two arrays are obtained, the rows of no coordinates are not.
  streams = testsupport::captureStreams([&] {
    const smoothel::Allocator alloc = refuseThird.allocator();
    smoothel::kregCore(nullptr, y.data(), nullptr, &ypred, 3, 0, 1, 5, 1.0, alloc);
  });
  EXPECT_EQ(streams.err, "");
  EXPECT_EQ(ypred, 3.0);
  EXPECT_EQ(refuseThird.requested.size(), 2u);
  EXPECT_EQ(refuseThird.released, expectedReleaseOrder(refuseThird.obtained, 3));
}

TEST(KregScratch, ASizeTheSizeTypeCannotHoldFailsItsStage) {
  // All rows of a count together must be expressible in bytes. With both counts near 2^31,
  // n * ndim * 8 exceeds even a 64-bit size, so the row stage fails before any row is
  // requested, and the blocks already handed out (tokens here) come back untouched but for
  // the row pointers stored in the X array. What comes before the failing stage must still
  // fit: on a 32-bit size type 2^31 pointers do not (the test below), nor does one training
  // row of 2^31 doubles, so there 2^28 rows, and rows of 2^20 doubles where the training row
  // comes first, already exceed the size type at the stage under test.
  const std::int32_t big = INT32_MAX;
  const bool narrow = sizeof(std::size_t) == 4;
  const std::int32_t rows = narrow ? std::int32_t{1} << 28 : big;
  const std::int32_t width = narrow ? std::int32_t{1} << 20 : big;
  struct Case {
    const char *what;
    std::int32_t n, ndim, npred;
    std::string err;
    std::size_t requests;
    std::size_t xRows;  // rows of X obtained before the failure
  };
  const Case cases[] = {
      {"training rows", rows, big, 1, kregtest::kNoXRow, 2, 0},
      {"prediction rows", 1, width, rows, kregtest::kNoXpredRow, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingAllocator a(0, /*tokens=*/true);
    double unused = kregtest::kUntouched;
    const auto streams = testsupport::captureStreams([&] {
      const smoothel::Allocator alloc = a.allocator();
      smoothel::kregCore(&unused, &unused, &unused, &unused, c.n, c.ndim, c.npred, 1, 1.0, alloc);
    });
    EXPECT_EQ(streams.err, c.err);
    EXPECT_EQ(a.requested.size(), c.requests);
    EXPECT_TRUE(a.intactTokens(c.xRows));
    EXPECT_EQ(a.released, expectedReleaseOrder(a.obtained, static_cast<std::size_t>(c.n)));
    EXPECT_EQ(unused, kregtest::kUntouched);
  }
}

TEST(KregScratch, OnA32BitHostThePointerArrayCanOverflow) {
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "n * sizeof(pointer) always fits here";
  RecordingAllocator a(0, /*tokens=*/true);
  const auto streams = testsupport::captureStreams([&] {
    const smoothel::Allocator alloc = a.allocator();
    smoothel::kregCore(nullptr, nullptr, nullptr, nullptr, INT32_MAX, 1, 1, 1, 1.0, alloc);
  });
  EXPECT_EQ(streams.err, kregtest::kNoX);
  EXPECT_TRUE(a.requested.empty());
}

}  // namespace
