// The host's interrupt in the BB routines (bb_copulas.h): asked on the calling thread only,
// a "stop" ends simulation, fitting and the bootstrap with CUMULON_BB_INTERRUPTED and is the
// last question asked (every thread started has stopped by the return), and a callback that
// never says stop changes no result.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "bb_copulas.h"
#include "cumulon.h"

namespace {

// Says stop at its k-th question; records whether any question came from another thread.
struct Counter {
  int stopAt = 0;
  int calls = 0;
  std::thread::id caller = std::this_thread::get_id();
  bool offThread = false;
};

int32_t askCounter(void *context) {
  auto *c = static_cast<Counter *>(context);
  if (std::this_thread::get_id() != c->caller) c->offThread = true;
  return ++c->calls >= c->stopAt ? 1 : 0;
}

struct Sample {
  std::vector<double> x, y;
};

Sample sample(std::int64_t n) {
  Sample s{std::vector<double>(static_cast<std::size_t>(n)),
           std::vector<double>(static_cast<std::size_t>(n))};
  EXPECT_EQ(cumulon_bb_simulate(1, 1.5, 1.0, n, 99, 2, inverseDerivPhiBB, nullptr, nullptr,
                                s.x.data(), s.y.data(), nullptr),
            CUMULON_BB_OK);
  return s;
}

using Call = std::function<int(cumulon_interrupt_fn, void *)>;

TEST(BbInterrupts, AStopEndsTheCallWithItsThreadsJoined) {
  const Sample small = sample(300), medium = sample(2000);
  std::vector<double> u(1000000), v(1000000);
  struct Case {
    const char *what;
    Call call;
  };
  cumulon_bb_fit_result fit;
  cumulon_bb_gof_result gof;
  const Case cases[] = {
      {"simulate on 4 threads",
       [&](cumulon_interrupt_fn f, void *c) {
         return cumulon_bb_simulate(2, 1.0, 1.0, 1000000, 7, 4, inverseDerivPhiBB, f, c, u.data(),
                                    v.data(), nullptr);
       }},
      {"fit", [&](cumulon_interrupt_fn f, void *c) {
         return cumulon_bb_fit(7, medium.x.data(), medium.y.data(), 2000, f, c, &fit);
       }},
      {"bootstrap on 4 threads",
       [&](cumulon_interrupt_fn f, void *c) {
         return cumulon_bb_gof(1, small.x.data(), small.y.data(), 300, 100000, 5, 4,
                               inverseDerivPhiBB, f, c, &gof);
       }},
  };
  for (const Case &c : cases) {
    for (int stopAt : {1, 3, 20}) {
      Counter counter;
      counter.stopAt = stopAt;
      EXPECT_EQ(c.call(askCounter, &counter), CUMULON_BB_INTERRUPTED) << c.what << " " << stopAt;
      EXPECT_EQ(counter.calls, stopAt) << c.what;
      EXPECT_FALSE(counter.offThread) << c.what;
      // Nothing left running asks again.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(counter.calls, stopAt) << c.what;
    }
  }
}

TEST(BbInterrupts, ACallbackThatNeverStopsChangesNothing) {
  const Sample s = sample(300);
  Counter never;
  never.stopAt = 1 << 30;
  cumulon_bb_gof_result plain, asked;
  ASSERT_EQ(cumulon_bb_gof(1, s.x.data(), s.y.data(), 300, 30, 5, 3, inverseDerivPhiBB, nullptr,
                           nullptr, &plain),
            CUMULON_BB_OK);
  ASSERT_EQ(cumulon_bb_gof(1, s.x.data(), s.y.data(), 300, 30, 5, 3, inverseDerivPhiBB, askCounter,
                           &never, &asked),
            CUMULON_BB_OK);
  EXPECT_GT(never.calls, 30);  // between replicates and within the refits at least
  EXPECT_FALSE(never.offThread);
  EXPECT_EQ(plain.p_value, asked.p_value);
  EXPECT_EQ(plain.statistic, asked.statistic);
  EXPECT_EQ(plain.fit.se_delta, asked.fit.se_delta);
}

}  // namespace
