// One block per family, in the order of the family codes. Every expression is written in
// the grouping in which it must be evaluated: products left to right, each parenthesis a
// rounding point. Do not simplify (for instance t * t^(-theta-1) into t^-theta in BB2's
// first derivative): the grouping decides what comes out at the ends of (0, 1), e.g. NaN
// for 0 * inf at t = 0, and the last bits everywhere else.
#include "bb_derivatives.h"

#include <cmath>

namespace cumulon_core {

// ---- BB1 (code 1): s = t^-theta -------------------------------------------------------

double derivPhiBB1(double t, double delta, double theta) {
  const double s = std::pow(t, -theta);
  return -(std::pow(s - 1.0, delta - 1.0) * (std::pow(t, -1.0 - theta) * (delta * theta)));
}

double deriv2PhiBB1(double t, double delta, double theta) {
  const double s = std::pow(t, -theta);
  return std::pow(s - 1.0, delta - 2.0) * (delta - 1.0) * delta * theta * theta *
             std::pow(t, -2.0 - 2.0 * theta) -
         std::pow(s - 1.0, delta - 1.0) * std::pow(t, -2.0 - theta) * (-1.0 - theta) * delta *
             theta;
}

// ---- BB2 (code 2): p = t^(-theta-1); s = t^-theta, E = exp((s - 1) delta) --------------

double derivPhiBB2(double t, double delta, double theta) {
  const double p = std::pow(t, -theta - 1.0);
  // t^-theta is formed as t * p: at t = 0 that is 0 * inf, NaN.
  return -(std::exp((t * p - 1.0) * delta) * delta * theta * p);
}

double deriv2PhiBB2(double t, double delta, double theta) {
  const double s = std::pow(t, -theta);
  const double E = std::exp((s - 1.0) * delta);
  return E * delta * delta * theta * theta * std::pow(t, -2.0 - 2.0 * theta) -
         E * delta * (-1.0 - theta) * theta * s / t / t;
}

// ---- BB3 (code 3): L = ln t, P = (-L)^theta, E = exp(delta P) ---------------------------

double derivPhiBB3(double t, double delta, double theta) {
  const double L = std::log(t);
  const double P = std::pow(-L, theta);
  const double E = std::exp(delta * P);
  // t * L < 0 on (0, 1); at t = 1 it is 0 and the quotient 0 / 0, NaN.
  return E * delta * theta * P / (t * L);
}

double deriv2PhiBB3(double t, double delta, double theta) {
  const double L = std::log(t);
  const double P = std::pow(-L, theta);
  const double E = std::exp(delta * P);
  return E * delta * theta * ((theta - 1.0) + delta * theta * P - L) * P / L / L / t / t;
}

// ---- BB6 (code 6): u = 1 - t, w = u^theta, G = -ln(1 - w) -------------------------------

double derivPhiBB6(double t, double delta, double theta) {
  const double u = 1.0 - t;
  const double w = std::pow(u, theta);
  const double G = -std::log(1.0 - w);
  return -(std::pow(G, delta - 1.0) * (delta * theta * w / u)) / (1.0 - w);
}

double deriv2PhiBB6(double t, double delta, double theta) {
  const double u = 1.0 - t;
  const double w = std::pow(u, theta);
  const double G = -std::log(1.0 - w);
  // The bracket subtracts ln(1 - w) * (...) as the formula is written instead of adding
  // G * (...); both round alike (negation is exact), and this form reads against the table.
  return ((delta - 1.0) * theta * w - std::log(1.0 - w) * ((theta - 1.0) + w)) *
         std::pow(G, delta - 2.0) * (delta * theta * w / u / u) / ((w - 1.0) * (w - 1.0));
}

// ---- BB7 (code 7): u = 1 - t, w = u^theta -----------------------------------------------

double derivPhiBB7(double t, double delta, double theta) {
  const double u = 1.0 - t;
  const double w = std::pow(u, theta);
  return -(std::pow(1.0 - w, -1.0 - delta) * delta * theta * w / u);
}

double deriv2PhiBB7(double t, double delta, double theta) {
  const double u = 1.0 - t;
  const double w = std::pow(u, theta);
  return std::pow(1.0 - w, -2.0 - delta) * delta * theta * ((theta - 1.0) + w + delta * theta * w) *
         w / u / u;
}

}  // namespace cumulon_core
