/* The BB copula families BB1, BB2, BB3, BB6 and BB7 as distributions: generator, copula,
 * density, Kendall's tau, tail dependence, simulation, maximum pseudo-likelihood fitting
 * and a parametric-bootstrap goodness-of-fit test. The host core's C interface
 * (hosts/native); not part of the libraries' exports: depreport links this code, the Python
 * package loads it through libcumulon_host, and the R package compiles it.
 *
 * Families by their codes (1, 2, 3, 6, 7) with delta and theta named as the library's
 * inverseDerivPhiBB names them; ranges as host_rules.json's bb_families table:
 *   BB1 theta > 0, delta >= 1     BB2 theta > 0, delta > 0     BB3 theta >= 1, delta > 0
 *   BB6 theta >= 1, delta >= 1    BB7 theta >= 1, delta > 0    (both finite)
 * Every function returns a status, checks its arguments before it writes anything, and
 * writes every output on CUMULON_BB_OK. Nothing prints; no function keeps state. Samples
 * (simulate, fit, gof) hold at most 2^31 - 1 points, the libraries' limit: a larger n is
 * CUMULON_BB_BAD_ARGUMENT. */
#ifndef CUMULON_BB_COPULAS_H
#define CUMULON_BB_COPULAS_H

#include <stdint.h>

#include "correlation_tests.h" /* CUMULON_HOST_API, cumulon_interrupt_fn */

#ifdef __cplusplus
extern "C" {
#endif

/* Return values. A bad parameter names which one. */
enum {
  CUMULON_BB_OK = 0,
  CUMULON_BB_BAD_FAMILY = 1, /* not 1, 2, 3, 6 or 7 */
  CUMULON_BB_BAD_DELTA = 2,  /* NaN, infinite or outside the family's range */
  CUMULON_BB_BAD_THETA = 3,
  CUMULON_BB_BAD_ARGUMENT = 4, /* a NULL pointer, a negative size, an option out of its set */
  CUMULON_BB_BAD_DATA = 5,     /* a value that is NaN or infinite (fit, gof), or n < 2 */
  CUMULON_BB_NO_MEMORY = 6,    /* an allocation or a thread could not be had */
  CUMULON_BB_INTERRUPTED = 7,  /* the interrupt callback asked to stop */
  CUMULON_BB_CONSTANT_X = 8,   /* x (fit, gof) holds one distinct value only: its ranks
                                  carry nothing to fit */
  CUMULON_BB_CONSTANT_Y = 9
};

/* Simulation, fitting and the bootstrap ask the host's interrupt callback (NULL: never)
 * between the simulation's batches, the bootstrap's replicates and the optimiser's
 * iterations, on the calling thread only; a nonzero answer ends the call with
 * CUMULON_BB_INTERRUPTED once every thread it started has stopped and been joined, and
 * nothing of the result is to be used. */

/* Whether (family, delta, theta) is valid: CUMULON_BB_OK or the first bad one (family,
 * then delta, then theta). */
CUMULON_HOST_API int cumulon_bb_check(int32_t family, double delta, double theta);

/* What cumulon_bb_generator computes, for each x[i]:
 *   PHI          phi(t), t in [0, 1] (+inf at 0, 0 at 1)
 *   PHI_INVERSE  phi^-1(s), s >= 0
 *   PHI_DERIV    phi'(t), t in [0, 1] (the closed forms of the library's derivPhiBBn)
 *   LOG_PHI      ln phi(t), finite where phi overflows
 * An x outside the domain, or NaN, gives NaN. */
enum {
  CUMULON_BB_PHI = 0,
  CUMULON_BB_PHI_INVERSE = 1,
  CUMULON_BB_PHI_DERIV = 2,
  CUMULON_BB_LOG_PHI = 3
};
CUMULON_HOST_API int cumulon_bb_generator(int32_t family, double delta, double theta, int32_t which,
                                          const double *x, int64_t n, double *out);

/* What cumulon_bb_copula computes at each (u[i], v[i]):
 *   CDF          C(u, v) = phi^-1(phi(u) + phi(v)) on [0, 1]^2
 *   DENSITY      c(u, v); 0 on the edges of the square
 *   LOG_DENSITY  ln c(u, v), formed in logs (finite in the corners where c under- or
 *                overflows); -inf on the edges
 * A point outside [0, 1]^2, or with a NaN, gives NaN. */
enum { CUMULON_BB_CDF = 0, CUMULON_BB_DENSITY = 1, CUMULON_BB_LOG_DENSITY = 2 };
CUMULON_HOST_API int cumulon_bb_copula(int32_t family, double delta, double theta, int32_t which,
                                       const double *u, const double *v, int64_t n, double *out);

/* Kendall's tau (BB1's closed form 1 - 2 / (delta (theta + 2)); tanh-sinh quadrature of
 * 1 + 4 int phi / phi' for the others, to about 1e-13), the lower and upper tail dependence
 * coefficients. Any output may be NULL. */
CUMULON_HOST_API int cumulon_bb_dependence(int32_t family, double delta, double theta, double *tau,
                                           double *lower, double *upper);

/* The library's inverseDerivPhiBB (cumulon.h), which the host passes in. */
typedef void (*cumulon_inverse_deriv_phi_fn)(const double *target, const int32_t *ntarget,
                                             const double *delta, const double *theta,
                                             double *solution, const int32_t *family,
                                             const double *tolStep, const double *tolResid,
                                             const int32_t *maxIter, int32_t *status);

/* How the points of a simulation were settled: by the library (status 1 and a solution
 * whose root bracket checks to a relative 1e-9), refined here (any other status, or a
 * solution failing the check: solved again, by one secant step inside the library's
 * bracket confirmed to a relative 1e-14, or else by bisection to the double nearest the
 * root), or never handed to the library (|phi'(u) / w| beyond a double: solved here by
 * bisection). Every point returned is settled; the counts say how. */
typedef struct cumulon_bb_counts {
  int64_t library;
  int64_t refined;
  int64_t rejected; /* of the refined: status 1, but the solution failed the check (a NaN
                       residual counts as met in the library's status test) */
  int64_t overflow;
} cumulon_bb_counts;

/* n points of the copula into u and v (n elements each) by the conditional method:
 * u, w uniform; t solves phi'(t) = phi'(u) / w (the library, one call a batch of 4096);
 * v = phi^-1(phi(t) - phi(u)). The same seed gives the same sample for any thread count
 * (threads >= 1) and in every host. counts may be NULL. */
CUMULON_HOST_API int cumulon_bb_simulate(int32_t family, double delta, double theta, int64_t n,
                                         uint64_t seed, int32_t threads,
                                         cumulon_inverse_deriv_phi_fn solve,
                                         cumulon_interrupt_fn interrupt, void *interrupt_context,
                                         double *u, double *v, cumulon_bb_counts *counts);

typedef struct cumulon_bb_fit_result {
  double delta, theta;
  double se_delta, se_theta; /* of maximum pseudo-likelihood, the ranks' own variability
                                included (Genest, Ghoudi and Rivest 1995: the information's
                                inverse around the covariance of the rank-corrected
                                scores); NaN where the information is not positive
                                definite */
  double covariance;         /* of the two estimates, on the same terms */
  double loglik;             /* the pseudo-log-likelihood at the estimates */
  double aic;                /* 2 * 2 - 2 loglik */
  double tau, lower, upper;  /* Kendall's tau and the tail coefficients of the fit */
  int32_t evaluations;       /* of the log-likelihood */
  int32_t at_boundary;       /* 1: an estimate at the edge of its range (or beyond 100),
                                where the standard errors do not hold */
} cumulon_bb_fit_result;

/* Maximum pseudo-likelihood on x, y (n >= 2 finite values each, at least 2 distinct in
 * each; a constant column is CUMULON_BB_CONSTANT_X or _Y): pseudo-observations
 * R_i / (n + 1) with mid-ranks for ties; started from the inversions of Kendall's tau and
 * the empirical tail dependence, searched by Nelder-Mead in ln(theta - theta_min),
 * ln(delta - delta_min) within 6e-6 .. 100 of each lower bound. The result is written on
 * CUMULON_BB_OK. */
CUMULON_HOST_API int cumulon_bb_fit(int32_t family, const double *x, const double *y, int64_t n,
                                    cumulon_interrupt_fn interrupt, void *interrupt_context,
                                    cumulon_bb_fit_result *result);

typedef struct cumulon_bb_gof_result {
  cumulon_bb_fit_result fit;
  double statistic;         /* S_n = sum_i (C_n(U_i, V_i) - C_fit(U_i, V_i))^2 */
  double p_value;           /* (1 + #{S* >= S_n}) / (replicates + 1) */
  cumulon_bb_counts counts; /* over the bootstrap's simulations */
} cumulon_bb_gof_result;

/* The Cramer-von Mises goodness-of-fit test of a family for x, y (the data as for the fit):
 * S_n between the empirical copula of the pseudo-observations (C_n(u, v) =
 * #{U_i <= u, V_i <= v} / n) and the fitted copula, with a parametric bootstrap of
 * `replicates` (>= 1) samples of n from the fit, each refitted; replicate r draws from the
 * stream (seed, r), so the p-value is the same for any thread count. */
CUMULON_HOST_API int cumulon_bb_gof(int32_t family, const double *x, const double *y, int64_t n,
                                    int32_t replicates, uint64_t seed, int32_t threads,
                                    cumulon_inverse_deriv_phi_fn solve,
                                    cumulon_interrupt_fn interrupt, void *interrupt_context,
                                    cumulon_bb_gof_result *result);

#ifdef __cplusplus
}
#endif

#endif
