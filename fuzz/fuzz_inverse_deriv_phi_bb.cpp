// Fuzz target for inverseDerivPhiBB: Newton inversion of a BB generator derivative.
// Bytes: ntarget (a size), the family code and maxIter (integers), delta, theta, tolStep and
// tolResid, then the targets. For a supported family maxIter is reduced to 0..300 so that a
// run stays short; an unsupported family ends each target after one pass, so it keeps every
// value, the top of the 32-bit range included.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bb_family_table.h"
#include "cumulon.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t ntarget = in.size(32);
  const std::int32_t fam = in.integer();
  std::int32_t iters = in.integer();
  const bool supported = cumulon_core::bbFamily(fam) != nullptr;
  if (supported && iters > 300) iters %= 301;
  if (reachWanted())
    reach("ntarget=" + std::to_string(ntarget) + " family=" + std::to_string(fam) +
          (supported ? "" : " (unsupported)") + " maxIter=" + std::to_string(iters));
  Guarded<double> delta(std::vector<double>{in.real()}, "delta");
  Guarded<double> theta(std::vector<double>{in.real()}, "theta");
  Guarded<double> tolStep(std::vector<double>{in.real()}, "tolStep");
  Guarded<double> tolResid(std::vector<double>{in.real()}, "tolResid");
  Guarded<double> target(reals(in, lengthOf(ntarget), false), "target");
  Guarded<std::int32_t> count(std::vector<std::int32_t>{ntarget}, "ntarget");
  Guarded<std::int32_t> family(std::vector<std::int32_t>{fam}, "family");
  Guarded<std::int32_t> maxIter(std::vector<std::int32_t>{iters}, "maxIter");
  Guarded<double> solution(std::vector<double>(lengthOf(ntarget), unwritten()), "solution");
  constexpr std::int32_t kMarker = -5;
  Guarded<std::int32_t> status(std::vector<std::int32_t>(lengthOf(ntarget), kMarker), "status");
  for (auto *g : {&delta, &theta, &tolStep, &tolResid, &target}) g->freeze();
  for (auto *g : {&count, &family, &maxIter}) g->freeze();

  inverseDerivPhiBB(target.data(), count.data(), delta.data(), theta.data(), solution.data(),
                    family.data(), tolStep.data(), tolResid.data(), maxIter.data(), status.data());

  for (auto *g : {&delta, &theta, &tolStep, &tolResid, &target}) g->requireUnchanged();
  for (auto *g : {&count, &family, &maxIter}) g->requireUnchanged();
  // The pull-back keeps every iterate in [0, 1], NaN never included.
  for (std::size_t i = 0; i < solution.size(); ++i) {
    require(solution[i] >= 0.0 && solution[i] <= 1.0, "solution outside [0, 1] or not written");
    require(status[i] >= 0 && status[i] <= 3, "status not a status code or not written");
    // An unsupported code never moves t from 0.5, and a pass that runs ends past the limit.
    if (!supported) {
      require(solution[i] == 0.5, "unsupported family moved t");
      if (1.0 > tolStep[0] && iters > 0 && 1.0 > tolResid[0])
        require(status[i] == 0, "unsupported family without status 0");
    }
  }
  return 0;
}
