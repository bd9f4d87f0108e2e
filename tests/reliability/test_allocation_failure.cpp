// Every scratch request of every cumulon export refused in turn: rho_EC's row of counts and
// tau_EC's two merge blocks (kreg's four stages are refused the same way in the smoothel
// tests). Each refusal must give the documented outcome and leave nothing obtained, and a
// call whose requests are all granted must give back every block it got.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "capture.h"
#include "rank_dependence.h"
#include "scratch.h"

namespace {

// Refuses the failAt-th request (1-based; 0 refuses none) and keeps the blocks it handed out,
// so that a block given back twice, or one it never handed out, is seen.
struct RefusingAllocator {
  explicit RefusingAllocator(int failAt) : failAt(failAt) {}
  int failAt;
  int requests = 0;
  std::set<void *> live;
  bool strayRelease = false;

  cumulon_core::Allocator allocator() {
    return {[](std::size_t bytes, void *context) -> void * {
              auto &self = *static_cast<RefusingAllocator *>(context);
              if (++self.requests == self.failAt) return nullptr;
              void *b = std::malloc(bytes);
              if (b != nullptr) self.live.insert(b);
              return b;
            },
            [](void *block, void *context) {
              auto &self = *static_cast<RefusingAllocator *>(context);
              if (self.live.erase(block) == 0) self.strayRelease = true;
              std::free(block);
            },
            this};
  }
};

std::string printed(const char *format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

struct Export {
  const char *name;
  // Calls the export's core with the allocator, returns the stored value and the printed
  // line's format.
  std::function<double(std::span<const std::int32_t>, const cumulon_core::Allocator &)> call;
  const char *format;
  // The value when a request is refused, given the value when none is.
  std::function<double(double)> refused;
};

TEST(AllocationFailure, EveryScratchRequestOfTheRankExports) {
  std::vector<std::int32_t> ranks(97);
  for (std::size_t i = 0; i < ranks.size(); ++i)
    ranks[i] = static_cast<std::int32_t>((i * 31) % ranks.size());
  const Export exports[] = {
      {"rho_EC",
       [](std::span<const std::int32_t> r, const cumulon_core::Allocator &a) {
         double rho = 0;
         cumulon_core::rho_EC(r, rho, a);
         return rho;
       },
       " %f \n",
       // A row that cannot be had: the quiet NaN, stored and printed like any value.
       [](double) { return std::numeric_limits<double>::quiet_NaN(); }},
      {"tau_EC",
       [](std::span<const std::int32_t> r, const cumulon_core::Allocator &a) {
         double tau = 0;
         cumulon_core::tau_EC(r, tau, a);
         return tau;
       },
       " %f  \n",
       // Either merge block refused: the pair loop counts the same score, so the same bits.
       [](double whole) { return whole; }},
  };
  for (const Export &e : exports) {
    RefusingAllocator granting(0);
    double whole = 0;
    const auto wholeOut =
        testsupport::captureStreams([&] { whole = e.call(ranks, granting.allocator()); });
    EXPECT_TRUE(granting.live.empty()) << e.name << ": a granted block was kept";
    EXPECT_EQ(wholeOut.out, printed(e.format, whole));
    EXPECT_GT(granting.requests, 0) << e.name << ": no scratch requested";
    for (int k = 1; k <= granting.requests; ++k) {
      SCOPED_TRACE(std::string(e.name) + ", request " + std::to_string(k) + " refused");
      RefusingAllocator refusing(k);
      double got = 0;
      const auto out =
          testsupport::captureStreams([&] { got = e.call(ranks, refusing.allocator()); });
      const double expect = e.refused(whole);
      EXPECT_EQ(std::memcmp(&got, &expect, sizeof got), 0) << got;
      EXPECT_EQ(out.out, printed(e.format, expect));
      EXPECT_TRUE(refusing.live.empty());
      EXPECT_FALSE(refusing.strayRelease);
    }
  }
}

}  // namespace
