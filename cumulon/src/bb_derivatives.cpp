// One block per family, in the order of the family codes. Every expression is written in
// the grouping in which it must be evaluated: products left to right, each parenthesis a
// rounding point. Do not simplify (for instance t * t^(-theta-1) into t^-theta in BB2's
// first derivative): the grouping decides what comes out at the ends of (0, 1), e.g. NaN
// for 0 * inf at t = 0, and the last bits everywhere else.
//
// The powers, exponentials and logarithms that both derivatives of a family take at the same
// t are formed once, in the family's `At` values, and handed to both formulas: the Newton
// solver needs both at every t, and these calls are most of its time. A value computed once
// is the value computed twice, so each derivative is the same with or without its partner.
#include "bb_derivatives.h"

#include <cmath>

namespace cumulon_core {
namespace {

// ---- BB1 (code 1): s = t^-theta, a = (s - 1)^(delta - 1) -------------------------------

struct AtBB1 {
  double s;
  double a;
};

AtBB1 atBB1(double t, double delta, double theta) {
  const double s = std::pow(t, -theta);
  return {s, std::pow(s - 1.0, delta - 1.0)};
}

double firstBB1(const AtBB1 &at, double t, double delta, double theta) {
  return -(at.a * (std::pow(t, -1.0 - theta) * (delta * theta)));
}

double secondBB1(const AtBB1 &at, double t, double delta, double theta) {
  return std::pow(at.s - 1.0, delta - 2.0) * (delta - 1.0) * delta * theta * theta *
             std::pow(t, -2.0 - 2.0 * theta) -
         at.a * std::pow(t, -2.0 - theta) * (-1.0 - theta) * delta * theta;
}

// ---- BB2 (code 2): p = t^(-theta-1); s = t^-theta, E = exp((s - 1) delta) --------------
// Nothing in common: the first derivative forms t^-theta as t * p, the second by itself.

struct AtBB2 {};

AtBB2 atBB2(double /*t*/, double /*delta*/, double /*theta*/) {
  return {};
}

double firstBB2(const AtBB2 & /*at*/, double t, double delta, double theta) {
  const double p = std::pow(t, -theta - 1.0);
  // t^-theta is formed as t * p: at t = 0 that is 0 * inf, NaN.
  return -(std::exp((t * p - 1.0) * delta) * delta * theta * p);
}

double secondBB2(const AtBB2 & /*at*/, double t, double delta, double theta) {
  const double s = std::pow(t, -theta);
  const double E = std::exp((s - 1.0) * delta);
  return E * delta * delta * theta * theta * std::pow(t, -2.0 - 2.0 * theta) -
         E * delta * (-1.0 - theta) * theta * s / t / t;
}

// ---- BB3 (code 3): L = ln t, P = (-L)^theta, E = exp(delta P) ---------------------------

struct AtBB3 {
  double L;
  double P;
  double E;
};

AtBB3 atBB3(double t, double delta, double theta) {
  const double L = std::log(t);
  const double P = std::pow(-L, theta);
  return {L, P, std::exp(delta * P)};
}

double firstBB3(const AtBB3 &at, double t, double delta, double theta) {
  // t * L < 0 on (0, 1); at t = 1 it is 0 and the quotient 0 / 0, NaN.
  return at.E * delta * theta * at.P / (t * at.L);
}

double secondBB3(const AtBB3 &at, double t, double delta, double theta) {
  return at.E * delta * theta * ((theta - 1.0) + delta * theta * at.P - at.L) * at.P / at.L / at.L /
         t / t;
}

// ---- BB6 (code 6): u = 1 - t, w = u^theta, l = ln(1 - w), G = -l ------------------------

struct AtBB6 {
  double u;
  double w;
  double l;
};

AtBB6 atBB6(double t, double /*delta*/, double theta) {
  const double u = 1.0 - t;
  const double w = std::pow(u, theta);
  return {u, w, std::log(1.0 - w)};
}

double firstBB6(const AtBB6 &at, double /*t*/, double delta, double theta) {
  const double G = -at.l;
  return -(std::pow(G, delta - 1.0) * (delta * theta * at.w / at.u)) / (1.0 - at.w);
}

double secondBB6(const AtBB6 &at, double /*t*/, double delta, double theta) {
  const double G = -at.l;
  // The bracket subtracts ln(1 - w) * (...) as the formula is written instead of adding
  // G * (...); both round alike (negation is exact), and this form reads against the table.
  return ((delta - 1.0) * theta * at.w - at.l * ((theta - 1.0) + at.w)) * std::pow(G, delta - 2.0) *
         (delta * theta * at.w / at.u / at.u) / ((at.w - 1.0) * (at.w - 1.0));
}

// ---- BB7 (code 7): u = 1 - t, w = u^theta -----------------------------------------------

struct AtBB7 {
  double u;
  double w;
};

AtBB7 atBB7(double t, double /*delta*/, double theta) {
  const double u = 1.0 - t;
  return {u, std::pow(u, theta)};
}

double firstBB7(const AtBB7 &at, double /*t*/, double delta, double theta) {
  return -(std::pow(1.0 - at.w, -1.0 - delta) * delta * theta * at.w / at.u);
}

double secondBB7(const AtBB7 &at, double /*t*/, double delta, double theta) {
  return std::pow(1.0 - at.w, -2.0 - delta) * delta * theta *
         ((theta - 1.0) + at.w + delta * theta * at.w) * at.w / at.u / at.u;
}

// A family's entry point from its shared values and its two formulas.
template <typename At, At (*at)(double, double, double),
          double (*first)(const At &, double, double, double),
          double (*second)(const At &, double, double, double)>
struct Family {
  static DerivativePair both(double t, double delta, double theta) {
    const At shared = at(t, delta, theta);
    return {first(shared, t, delta, theta), second(shared, t, delta, theta)};
  }
};

using BB1 = Family<AtBB1, atBB1, firstBB1, secondBB1>;
using BB2 = Family<AtBB2, atBB2, firstBB2, secondBB2>;
using BB3 = Family<AtBB3, atBB3, firstBB3, secondBB3>;
using BB6 = Family<AtBB6, atBB6, firstBB6, secondBB6>;
using BB7 = Family<AtBB7, atBB7, firstBB7, secondBB7>;

}  // namespace

DerivativePair derivativesBB1(double t, double delta, double theta) {
  return BB1::both(t, delta, theta);
}
DerivativePair derivativesBB2(double t, double delta, double theta) {
  return BB2::both(t, delta, theta);
}
DerivativePair derivativesBB3(double t, double delta, double theta) {
  return BB3::both(t, delta, theta);
}
DerivativePair derivativesBB6(double t, double delta, double theta) {
  return BB6::both(t, delta, theta);
}
DerivativePair derivativesBB7(double t, double delta, double theta) {
  return BB7::both(t, delta, theta);
}

}  // namespace cumulon_core
