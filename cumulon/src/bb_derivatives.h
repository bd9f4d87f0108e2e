// First and second derivatives of the generators of the two-parameter Archimedean families
// BB1, BB2, BB3, BB6 and BB7. Internal: their only caller is the Newton inversion.
//
// Each takes (t, delta, theta) and evaluates one closed formula in a fixed grouping, with
// std::pow, std::exp and std::log. At t = 0 and t = 1, and for parameters outside a
// family's range, that grouping decides between zero, an infinity and NaN, and the result
// is part of the contract: nothing is checked and no branch guards an end point.
//
// derivativesBBn gives both derivatives of family n at one t, with the calls the two formulas
// share made once: the Newton solver needs both at every t. derivPhiBBn and deriv2PhiBBn are
// its two halves, each alone (for the tests and the family table, bb_family_table.h), so a test
// of a single derivative tests the code the Newton solver runs.
#pragma once

namespace cumulon_core {

struct DerivativePair {
  double first;   // phi'(t)
  double second;  // phi''(t)
};

// BB1: phi(t) = (t^-theta - 1)^delta
DerivativePair derivativesBB1(double t, double delta, double theta);

// BB2: phi(t) = exp(delta (t^-theta - 1)) - 1
DerivativePair derivativesBB2(double t, double delta, double theta);

// BB3: phi(t) = exp(delta (-ln t)^theta) - 1
DerivativePair derivativesBB3(double t, double delta, double theta);

// BB6: phi(t) = (-ln(1 - (1 - t)^theta))^delta
DerivativePair derivativesBB6(double t, double delta, double theta);

// BB7: phi(t) = (1 - (1 - t)^theta)^-delta - 1
DerivativePair derivativesBB7(double t, double delta, double theta);

#define CUMULON_BB_SINGLE_DERIVATIVES(n)                               \
  inline double derivPhiBB##n(double t, double delta, double theta) {  \
    return derivativesBB##n(t, delta, theta).first;                    \
  }                                                                    \
  inline double deriv2PhiBB##n(double t, double delta, double theta) { \
    return derivativesBB##n(t, delta, theta).second;                   \
  }
CUMULON_BB_SINGLE_DERIVATIVES(1)
CUMULON_BB_SINGLE_DERIVATIVES(2)
CUMULON_BB_SINGLE_DERIVATIVES(3)
CUMULON_BB_SINGLE_DERIVATIVES(6)
CUMULON_BB_SINGLE_DERIVATIVES(7)
#undef CUMULON_BB_SINGLE_DERIVATIVES

}  // namespace cumulon_core
