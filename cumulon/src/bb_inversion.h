// Newton inversion of the first generator derivative of a BB family (the inverseDerivPhiBB
// export).
#pragma once

#include <cstdint>
#include <span>

namespace cumulon_core {

// For each target y = target[i], i < ntarget, seeks t in [0, 1] with phi'(t) = y for the
// family with code `family` (a row of the family table, bb_family_table.h) and parameters delta, theta,
// by Newton steps on phi'(t) - y with phi'' as the slope. A candidate below 0 or NaN is pulled back
// to t / 2, one above 1 to halfway between t and 1, so t never leaves [0, 1]. The iterate is
// carried from one target to the next (the first starts at 0.5). Writes solution[i] (the last
// iterate) and status[i]:
//   0  the pass count reached maxIter, or the family code is unsupported;
//   1  last step below tolStep and last residual below tolResid;
//   2  last step below tolStep only;
//   3  otherwise.
// In the status tests "below" also holds when either side is NaN; the loop tests are strict
// and any NaN ends the passes.
//
// An unsupported family code runs at most one pass per target, moves nothing and sets the
// iteration count past the limit, to maxIter + 10 saturated at INT32_MAX, so status 0 follows
// for every maxIter the caller can pass.
//
// Test-only: passes, when not empty, receives for each target the number of passes that ran
// (it must then hold ntarget entries), so that the tests can see where the loop stopped; the
// export passes an empty span. target, solution and status
// must hold max(ntarget, 0) entries.
void inverseDerivPhiBB(std::span<const double> target, int32_t ntarget, double delta, double theta,
                       std::span<double> solution, int32_t family, double tolStep, double tolResid,
                       int32_t maxIter, std::span<int32_t> status, std::span<int32_t> passes = {});

}  // namespace cumulon_core
