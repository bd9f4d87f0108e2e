// Each operation's dispatch (the form its export runs) is the widest form this processor runs,
// judged by the processor's own account (CPUID and XGETBV) rather than by the check the dispatch
// makes.
#include <gtest/gtest.h>

#include <cstdio>

#include "cpu_features.h"
#include "cumulative_sum.h"
#include "interpolated_copula.h"
#include "merge_walk.h"
#include "rho_rows.h"

namespace {

TEST(VectorForms, EachDispatchChoosesTheWidestFormThatRuns) {
  const testsupport::CpuFeatures cpu = testsupport::cpuFeaturesFromCpuid();
  std::printf("cpuid: sse2 %d avx2 %d bmi %d popcnt %d avx512f %d avx512vl %d\n", cpu.sse2,
              cpu.avx2, cpu.bmi, cpu.popcnt, cpu.avx512f, cpu.avx512vl);
  const char *walk = cpu.avx512f && cpu.avx512vl && cpu.bmi && cpu.popcnt ? "avx512x4"
                     : cpu.avx2 && cpu.bmi                                ? "avx2"
                                                                          : "plain";
  const char *wide = cpu.avx512f ? "avx512" : cpu.avx2 ? "avx2" : "plain";
  const char *corners = cpu.avx512f && cpu.popcnt ? "avx512" : cpu.avx2 ? "avx2" : "plain";

  EXPECT_STREQ(common::chosenForm<cumulon_core::mergeWalkForms>().name, walk);
  EXPECT_STREQ(common::chosenForm<cumulon_core::cumulativeSumForms>().name, wide);
  EXPECT_STREQ(common::chosenForm<cumulon_core::rhoRowForms>().name, wide);
  EXPECT_STREQ(common::chosenForm<cumulon_core::cornerCountingForms>().name, corners);
}

}  // namespace
