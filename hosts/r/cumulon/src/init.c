/* The package's native routines: the libraries' exports and the package's console switch,
 * registered with their argument types so that .C() checks every vector's type before a
 * call; the rank statistics' .Call entries (correlation.c), which check their arguments
 * themselves, with their argument counts. All are found by their registered names only. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "cumulon.h"
#include "smoothel.h"

/* No header declares these entries to both sides, so each prototype repeats its definition by
   hand: a changed parameter list must be changed here too, and in the table below that describes
   it. */
void cumulon_set_quiet(int *value);
SEXP cumulon_cor_test_r(SEXP x, SEXP y, SEXP method, SEXP alternative, SEXP exact, SEXP continuity,
                        SEXP confLevel, SEXP use, SEXP threads);
SEXP cumulon_cor_matrix_r(SEXP a, SEXP b, SEXP method, SEXP use, SEXP threads);
/* A .C routine gets every argument as a pointer, scalars such as n included, and returns nothing:
   results and status go out through the pointers that are not const. */
void cumulon_empirical_copula_c(const double *x, const double *y, const int *n, const double *u,
                                const double *v, const int *m, const int *interpolate,
                                double *copula, int *status);
void cumulon_r_kernel_estimates(const double *x, const double *y, const int *n, const int *ndim,
                                const double *xpred, const int *npred, const double *scale,
                                const int *useScale, const double *h, const int *kernel,
                                const int *degree, const int *threads, double *estimates,
                                int *reasons, int *status);
void cumulon_r_bandwidth_cv(const double *x, const double *y, const int *n, const int *ndim,
                            const int *kernel, const int *degree, const int *threads,
                            double *scale, double *result, int *status);
SEXP R_bb_copula(SEXP family, SEXP delta, SEXP theta, SEXP which, SEXP u, SEXP v);
SEXP R_bb_dependence(SEXP family, SEXP delta, SEXP theta);
SEXP R_bb_simulate(SEXP family, SEXP delta, SEXP theta, SEXP n, SEXP seed, SEXP threads);
SEXP R_bb_fit(SEXP family, SEXP x, SEXP y);
SEXP R_bb_gof(SEXP family, SEXP x, SEXP y, SEXP replicates, SEXP seed, SEXP threads);

/* Defined after the includes, so that these one-letter macros cannot rewrite anything in the
   headers. */
#define I INTSXP
#define D REALSXP

static R_NativePrimitiveArgType cumulonTypes[] = {D, D, I, I, I};
static R_NativePrimitiveArgType empircopTypes[] = {I, I, I};
static R_NativePrimitiveArgType jointDensityTypes[] = {D, D, I, D, D, I, I, D, D, D};
static R_NativePrimitiveArgType get2peaksTypes[] = {D, D, D, D, I, I, I, I};
static R_NativePrimitiveArgType interpcopRTypes[] = {D, D, I, I, D, D, I, D};
static R_NativePrimitiveArgType inverseDerivPhiBBTypes[] = {D, I, D, D, D, I, D, D, I, I};
static R_NativePrimitiveArgType kregTypes[] = {D, D, D, D, I, I, I, I, D};
static R_NativePrimitiveArgType quietTypes[] = {I};
static R_NativePrimitiveArgType empiricalCopulaTypes[] = {D, D, I, D, D, I, I, D, I};
static R_NativePrimitiveArgType estimatesTypes[] = {D, D, I, I, D, I, D, I, D, I, I, I, D, I, I};
static R_NativePrimitiveArgType bandwidthCvTypes[] = {D, D, I, I, I, I, I, D, D, I};

/* The registered name is the C identifier itself, and the argument count comes from the array's
   size: the nine elements of kregTypes register kreg with 9 arguments. This needs a real array; a
   pointer would give a wrong count. */
#define ENTRY(name, types) \
  { #name, (DL_FUNC)&name, sizeof(types) / sizeof(types[0]), types }

/* R reads the table up to the entry with the NULL name, so new routines go before it. */
static const R_CMethodDef cMethods[] = {ENTRY(cumulon, cumulonTypes),
                                        ENTRY(empircop, empircopTypes),
                                        ENTRY(jointDensity, jointDensityTypes),
                                        ENTRY(get2peaks, get2peaksTypes),
                                        ENTRY(interpcopR, interpcopRTypes),
                                        ENTRY(inverseDerivPhiBB, inverseDerivPhiBBTypes),
                                        ENTRY(kreg, kregTypes),
                                        ENTRY(cumulon_set_quiet, quietTypes),
                                        ENTRY(cumulon_empirical_copula_c, empiricalCopulaTypes),
                                        ENTRY(cumulon_r_kernel_estimates, estimatesTypes),
                                        ENTRY(cumulon_r_bandwidth_cv, bandwidthCvTypes),
                                        {NULL, NULL, 0, NULL}};

/* The host core's correlation tests (correlation.c) and BB families (bb_calls.c), which
 * return R objects. */
#define CALL(name, nargs) \
  { #name, (DL_FUNC)&name, nargs }

/* Every .Call argument is a SEXP, so there are no types to list, but the count is written by hand:
   cumulon_cor_test_r takes 9, from x to threads. */
static const R_CallMethodDef callMethods[] = {
    CALL(cumulon_cor_test_r, 9), CALL(cumulon_cor_matrix_r, 5), CALL(R_bb_copula, 6),
    CALL(R_bb_dependence, 3),    CALL(R_bb_simulate, 6),        CALL(R_bb_fit, 3),
    CALL(R_bb_gof, 6),           {NULL, NULL, 0}};

/* R runs this when it loads the library and finds it by name: R_init_ followed by the library's
   name. */
void R_init_cumulon(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, callMethods, NULL, NULL);
  /* Symbols outside the tables are not searched for, so a new routine needs an entry above. */
  R_useDynamicSymbols(dll, FALSE);
  /* R code must call through the registered symbol objects; a name given as a string is refused. */
  R_forceSymbols(dll, TRUE);
}
