/* The package's native routines: the libraries' exports and the package's console switch,
 * registered with their argument types so that .C() checks every vector's type before a
 * call, and found by their registered names only. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "cumulon.h"
#include "smoothel.h"

void cumulon_set_quiet(int *value);
void cumulon_falls(int *ranks, int *n, double *falls);
void cumulon_kendall_layout(const double *x, const double *y, const int *n, int *ranks,
                            double *stats);
void cumulon_cv_score(double *x, double *y, int *m, int *ndim, int *kernel, double *h,
                      double *score);
SEXP R_bb_copula(SEXP family, SEXP delta, SEXP theta, SEXP which, SEXP u, SEXP v);
SEXP R_bb_dependence(SEXP family, SEXP delta, SEXP theta);
SEXP R_bb_simulate(SEXP family, SEXP delta, SEXP theta, SEXP n, SEXP seed, SEXP threads);
SEXP R_bb_fit(SEXP family, SEXP x, SEXP y);
SEXP R_bb_gof(SEXP family, SEXP x, SEXP y, SEXP replicates, SEXP seed, SEXP threads);

#define I INTSXP
#define D REALSXP

static R_NativePrimitiveArgType cumulonTypes[] = {D, D, I, I, I};
static R_NativePrimitiveArgType empircopTypes[] = {I, I, I};
/* The two rank exports never read their first two parameters: the wrappers pass 0L. */
static R_NativePrimitiveArgType rankTypes[] = {I, I, I, I, D};
static R_NativePrimitiveArgType jointDensityTypes[] = {D, D, I, D, D, I, I, D, D, D};
static R_NativePrimitiveArgType get2peaksTypes[] = {D, D, D, D, I, I, I, I};
static R_NativePrimitiveArgType interpcopRTypes[] = {D, D, I, I, D, D, I, D};
static R_NativePrimitiveArgType inverseDerivPhiBBTypes[] = {D, I, D, D, D, I, D, D, I, I};
static R_NativePrimitiveArgType kregTypes[] = {D, D, D, D, I, I, I, I, D};
static R_NativePrimitiveArgType quietTypes[] = {I};
static R_NativePrimitiveArgType fallsTypes[] = {I, I, D};
static R_NativePrimitiveArgType layoutTypes[] = {D, D, I, I, D};
static R_NativePrimitiveArgType cvScoreTypes[] = {D, D, I, I, I, D, D};

#define ENTRY(name, types) \
  { #name, (DL_FUNC)&name, sizeof(types) / sizeof(types[0]), types }

static const R_CMethodDef cMethods[] = {ENTRY(cumulon, cumulonTypes),
                                        ENTRY(empircop, empircopTypes),
                                        ENTRY(rho_EC, rankTypes),
                                        ENTRY(tau_EC, rankTypes),
                                        ENTRY(jointDensity, jointDensityTypes),
                                        ENTRY(get2peaks, get2peaksTypes),
                                        ENTRY(interpcopR, interpcopRTypes),
                                        ENTRY(inverseDerivPhiBB, inverseDerivPhiBBTypes),
                                        ENTRY(kreg, kregTypes),
                                        ENTRY(cumulon_set_quiet, quietTypes),
                                        ENTRY(cumulon_falls, fallsTypes),
                                        ENTRY(cumulon_kendall_layout, layoutTypes),
                                        ENTRY(cumulon_cv_score, cvScoreTypes),
                                        {NULL, NULL, 0, NULL}};

/* The host core's BB families (bb_calls.c), which return R objects. */
#define CALL(name, nargs) \
  { #name, (DL_FUNC)&name, nargs }

static const R_CallMethodDef callMethods[] = {CALL(R_bb_copula, 6),   CALL(R_bb_dependence, 3),
                                              CALL(R_bb_simulate, 6), CALL(R_bb_fit, 3),
                                              CALL(R_bb_gof, 6),      {NULL, NULL, 0}};

void R_init_cumulon(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
