// The BB family table: one row per family code, in order of the code, with the family's name
// as the hosts' rules spell it (hosts/rules/host_rules.json, "bb_families") and its generator
// derivatives: the pair the Newton inversion takes at every step, and each derivative alone.
// inverseDerivPhiBB selects its family here, and the tests, the fuzz target and its seeds
// iterate the same rows, so a family is added by its derivatives (bb_derivatives.h) and a row
// here; the codes between (4 and 5) and every code without a row are unsupported.
#pragma once

#include <cstdint>

#include "bb_derivatives.h"

namespace cumulon_core {

using BbDerivatives = DerivativePair (*)(double t, double delta, double theta);
using BbDerivative = double (*)(double t, double delta, double theta);

struct BbFamily {
  std::int32_t code;
  const char *name;
  BbDerivatives derivatives;  // both at one t, the calls they share made once
  BbDerivative derivPhi;      // phi'
  BbDerivative deriv2Phi;     // phi''
};

inline constexpr BbFamily kBbFamilies[] = {
    {1, "BB1", derivativesBB1, derivPhiBB1, deriv2PhiBB1},
    {2, "BB2", derivativesBB2, derivPhiBB2, deriv2PhiBB2},
    {3, "BB3", derivativesBB3, derivPhiBB3, deriv2PhiBB3},
    {6, "BB6", derivativesBB6, derivPhiBB6, deriv2PhiBB6},
    {7, "BB7", derivativesBB7, derivPhiBB7, deriv2PhiBB7},
};

// The row of a family code, or nullptr for a code no family has.
constexpr const BbFamily *bbFamily(std::int32_t code) {
  for (const BbFamily &f : kBbFamilies)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace cumulon_core
