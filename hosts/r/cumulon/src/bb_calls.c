/* The BB families' .Call routines: R's vectors in, the host core's results out
 * (hosts/native/bb_copulas.h). The R wrappers (R/bb_copulas.R) check every argument before a
 * call, so a status other than CUMULON_BB_OK here can only be bad data or a failed
 * allocation; it is handed back for the wrapper to report by the argument's name. */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <stdint.h>

#include "bb_copulas.h"
#include "cumulon.h"
#include "r_interrupt.h"

/* The fields of a fit, in the order R_bb_fit returns them (R/bb_copulas.R names them). */
enum { FIT_FIELDS = 12 };

static void putFit(const cumulon_bb_fit_result *f, double *out) {
  out[0] = f->delta;
  out[1] = f->theta;
  out[2] = f->se_delta;
  out[3] = f->se_theta;
  out[4] = f->covariance;
  out[5] = f->loglik;
  out[6] = f->aic;
  out[7] = f->tau;
  out[8] = f->lower;
  out[9] = f->upper;
  out[10] = f->evaluations;
  out[11] = f->at_boundary;
}

/* A seed arrives as a double holding a whole number in 0 .. 2^53 (checked in R), which
 * converts exactly. */
static uint64_t seedOf(SEXP seed) {
  const double s = TYPEOF(seed) == REALSXP && XLENGTH(seed) == 1 ? REAL(seed)[0] : -1.0;
  if (!(s >= 0.0 && s <= 9007199254740992.0))
    Rf_error("'seed' must be a whole number in 0 .. 2^53");
  return (uint64_t)s;
}

/* The R functions check their arguments; these entries check again what decides how far the
 * core reads (a fit object's x and y may have been changed since the fit). */
static void needPair(SEXP a, SEXP b, const char *what) {
  if (TYPEOF(a) != REALSXP || TYPEOF(b) != REALSXP || XLENGTH(a) != XLENGTH(b))
    Rf_error("%s must be double vectors of one length", what);
}

/* value (protected by the caller) with the core's status as its attribute; where the core
 * refused, the values it did not write are set to NaN. */
static SEXP withStatus(SEXP value, int status) {
  if (status != CUMULON_BB_OK) {
    double *v = REAL(value);
    for (R_xlen_t i = 0; i < XLENGTH(value); i++) v[i] = R_NaN;
  }
  SEXP code = PROTECT(ScalarInteger(status));
  setAttrib(value, install("status"), code);
  UNPROTECT(1);
  return value;
}

/* which: CUMULON_BB_CDF, _DENSITY or _LOG_DENSITY; u and v of one length. */
SEXP R_bb_copula(SEXP family, SEXP delta, SEXP theta, SEXP which, SEXP u, SEXP v) {
  needPair(u, v, "'u' and 'v'");
  R_xlen_t n = XLENGTH(u);
  SEXP out = PROTECT(allocVector(REALSXP, n));
  int status = cumulon_bb_copula(asInteger(family), asReal(delta), asReal(theta), asInteger(which),
                                 REAL(u), REAL(v), (int64_t)n, REAL(out));
  withStatus(out, status);
  UNPROTECT(1);
  return out;
}

/* delta and theta of one length k: a k x 3 matrix of tau, lower, upper. */
SEXP R_bb_dependence(SEXP family, SEXP delta, SEXP theta) {
  needPair(delta, theta, "'delta' and 'theta'");
  R_xlen_t k = XLENGTH(delta);
  if (k > INT_MAX / 3) Rf_error("too many parameter pairs");
  SEXP out = PROTECT(allocMatrix(REALSXP, (int)k, 3));
  double *o = REAL(out);
  int status = CUMULON_BB_OK;
  for (R_xlen_t i = 0; i < k && status == CUMULON_BB_OK; i++) {
    status = cumulon_bb_dependence(asInteger(family), REAL(delta)[i], REAL(theta)[i], &o[i],
                                   &o[i + k], &o[i + 2 * k]);
  }
  withStatus(out, status);
  UNPROTECT(1);
  return out;
}

/* An n x 2 matrix of (u, v). */
SEXP R_bb_simulate(SEXP family, SEXP delta, SEXP theta, SEXP n, SEXP seed, SEXP threads) {
  int count = asInteger(n);
  SEXP out = PROTECT(allocMatrix(REALSXP, count, 2));
  int status = cumulon_bb_simulate(asInteger(family), asReal(delta), asReal(theta), count,
                                   seedOf(seed), asInteger(threads), inverseDerivPhiBB,
                                   cumulon_r_interrupted, NULL, REAL(out), REAL(out) + count, NULL);
  withStatus(out, status);
  UNPROTECT(1);
  return out;
}

SEXP R_bb_fit(SEXP family, SEXP x, SEXP y) {
  needPair(x, y, "'x' and 'y'");
  SEXP out = PROTECT(allocVector(REALSXP, FIT_FIELDS));
  cumulon_bb_fit_result f;
  int status = cumulon_bb_fit(asInteger(family), REAL(x), REAL(y), (int64_t)XLENGTH(x),
                              cumulon_r_interrupted, NULL, &f);
  if (status == CUMULON_BB_OK) putFit(&f, REAL(out));
  withStatus(out, status);
  UNPROTECT(1);
  return out;
}

/* The fit's fields, then the statistic and the p-value. */
SEXP R_bb_gof(SEXP family, SEXP x, SEXP y, SEXP replicates, SEXP seed, SEXP threads) {
  needPair(x, y, "'x' and 'y' of the fit");
  SEXP out = PROTECT(allocVector(REALSXP, FIT_FIELDS + 2));
  cumulon_bb_gof_result g;
  int status = cumulon_bb_gof(asInteger(family), REAL(x), REAL(y), (int64_t)XLENGTH(x),
                              asInteger(replicates), seedOf(seed), asInteger(threads),
                              inverseDerivPhiBB, cumulon_r_interrupted, NULL, &g);
  if (status == CUMULON_BB_OK) {
    putFit(&g.fit, REAL(out));
    REAL(out)[FIT_FIELDS] = g.statistic;
    REAL(out)[FIT_FIELDS + 1] = g.p_value;
  }
  withStatus(out, status);
  UNPROTECT(1);
  return out;
}
