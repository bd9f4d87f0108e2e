// Each operation's dispatch chooses the widest form this processor runs, judged by the
// processor's own account (CPUID and XGETBV) rather than by the check the dispatch makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpu_features.h"
#include "cumulative_sum.h"
#include "interpolated_copula.h"
#include "merge_walk.h"
#include "rho_rows.h"

namespace {

template <typename Fn>
std::string preferred(std::span<const common::VectorForm<Fn>> table) {
  return common::preferredForm(table).name;
}

TEST(VectorForms, EachDispatchChoosesTheWidestFormThatRuns) {
  const testsupport::CpuFeatures cpu = testsupport::cpuFeaturesFromCpuid();
  std::printf("cpuid: sse2 %d avx2 %d bmi %d popcnt %d avx512f %d avx512vl %d\n", cpu.sse2,
              cpu.avx2, cpu.bmi, cpu.popcnt, cpu.avx512f, cpu.avx512vl);
  const char *walk = cpu.avx512f && cpu.avx512vl && cpu.bmi && cpu.popcnt ? "avx512x4"
                     : cpu.avx2 && cpu.bmi                                ? "avx2"
                                                                          : "plain";
  const char *wide = cpu.avx512f ? "avx512" : cpu.avx2 ? "avx2" : "plain";
  const char *corners = cpu.avx512f && cpu.popcnt ? "avx512" : cpu.avx2 ? "avx2" : "plain";

  EXPECT_EQ(preferred(cumulon_core::mergeWalkForms()), walk);
  EXPECT_EQ(preferred(cumulon_core::cumulativeSumForms()), wide);
  EXPECT_EQ(preferred(cumulon_core::rhoRowForms()), wide);
  EXPECT_EQ(preferred(cumulon_core::cornerCountingForms()), corners);

  // What the exports run is that form.
  EXPECT_EQ(cumulon_core::chosenMergeWalk(),
            common::preferredForm(cumulon_core::mergeWalkForms()).fn);
  EXPECT_EQ(cumulon_core::chosenCumulativeSum(),
            common::preferredForm(cumulon_core::cumulativeSumForms()).fn);
  EXPECT_EQ(cumulon_core::chosenRhoRowStep(),
            common::preferredForm(cumulon_core::rhoRowForms()).fn);
  const cumulon_core::CornerCounting &chosen = cumulon_core::chosenCornerCounting();
  const cumulon_core::CornerCounting &want =
      common::preferredForm(cumulon_core::cornerCountingForms()).fn;
  EXPECT_TRUE(chosen.interior == want.interior && chosen.edgeX == want.edgeX &&
              chosen.edgeY == want.edgeY);
}

}  // namespace
