// Upper tail of Student's t distribution, accurate in relative terms far into the tail (the
// p-value of a strong rank correlation on a large sample is far below 1e-200).
#pragma once

namespace depreport {

// P(T > t) for T with df > 0 degrees of freedom. NaN for a NaN argument.
double studentTUpper(double t, double df);

// The regularized incomplete beta function I_x(a, b), a, b > 0, given x and 1 - x (passed
// apart so that a caller who knows 1 - x more precisely than x keeps that precision).
double incompleteBeta(double x, double oneMinusX, double a, double b);

// log B(a, b), a, b > 0, without the cancellation of lgamma(a) + lgamma(b) - lgamma(a + b)
// when an argument is large.
double logBeta(double a, double b);

}  // namespace depreport
