#include "bb_inversion.h"

#include <cmath>
#include <limits>

#include "bb_family_table.h"

namespace cumulon_core {
namespace {

// Both derivatives of the family at once, from its row of the family table; none for a code
// that names no family.
BbDerivatives familyDerivatives(int32_t family) {
  const BbFamily *const f = bbFamily(family);
  return f != nullptr ? f->derivatives : nullptr;
}

// maxIter + 10 without signed overflow. Saturating (rather than wrapping) keeps the count at
// or above maxIter, which both ends the passes and yields status 0; a wrapped negative count
// would pass the loop test again and never stop.
int32_t pastTheLimit(int32_t maxIter) {
  const int64_t k = static_cast<int64_t>(maxIter) + 10;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(k > kMax ? kMax : k);
}

// "a < b, or either side is NaN": the status tests count a NaN magnitude as met.
bool belowOrNaN(double a, double b) {
  return !(a >= b);
}

}  // namespace

void inverseDerivPhiBB(std::span<const double> target, int32_t ntarget, double delta, double theta,
                       std::span<double> solution, int32_t family, double tolStep, double tolResid,
                       int32_t maxIter, std::span<int32_t> status, std::span<int32_t> passes) {
  const BbDerivatives phi = familyDerivatives(family);
  double t = 0.5;  // set once: every later target starts where the one before it ended
  for (int32_t i = 0; i < ntarget; ++i) {
    const double y = target[i];
    int32_t k = 0;
    int32_t ran = 0;
    double step = 1.0;
    double resid = 1.0;
    while (step > tolStep && k < maxIter && resid > tolResid) {
      ++k;
      ++ran;
      if (phi == nullptr) {
        k = pastTheLimit(maxIter);
        continue;
      }
      const DerivativePair d = phi(t, delta, theta);
      const double f = d.first - y;
      double next = t - f / d.second;
      if (next < 0.0 || std::isnan(next)) {
        next = t / 2.0;
      } else if (next > 1.0) {
        next = (1.0 - t) / 2.0 + t;
      }
      step = std::fabs(t - next);
      resid = std::fabs(f);
      t = next;
    }
    int32_t code;
    if (k >= maxIter) {
      code = 0;
    } else if (belowOrNaN(step, tolStep) && belowOrNaN(resid, tolResid)) {
      code = 1;
    } else if (belowOrNaN(step, tolStep)) {
      code = 2;
    } else {
      code = 3;
    }
    status[i] = code;
    solution[i] = t;
    if (!passes.empty()) passes[i] = ran;
  }
}

}  // namespace cumulon_core
