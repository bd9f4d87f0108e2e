// Tails and quantiles of the normal and Student's t distributions, accurate in relative
// terms far into the tails (the p-value of a strong correlation on a large sample is far
// below 1e-200): the one implementation the hosts' p-values and intervals take.
#pragma once

namespace cumulon_host {

double normalUpper(double z);     // P(Z > z); NaN for NaN
double normalLower(double z);     // P(Z <= z)
double normalQuantile(double p);  // Phi^-1(p) for p in (0, 1); -inf at 0, inf at 1, else NaN

// P(T > t), P(T <= t) for T with df > 0 degrees of freedom. NaN for a NaN argument.
double studentTUpper(double t, double df);
double studentTLower(double t, double df);

// The regularized incomplete beta function I_x(a, b), a, b > 0, given x and 1 - x (passed
// apart so that a caller who knows 1 - x more precisely than x keeps that precision).
double incompleteBeta(double x, double oneMinusX, double a, double b);

// log B(a, b), a, b > 0, without the cancellation of lgamma(a) + lgamma(b) - lgamma(a + b)
// when an argument is large.
double logBeta(double a, double b);

}  // namespace cumulon_host
