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
void cumulon_r_kernel_estimates(const double *x, const double *y, const int *n, const int *ndim,
                                const double *xpred, const int *npred, const double *scale,
                                const int *useScale, const double *h, const int *kernel,
                                const int *degree, const int *threads, double *estimates,
                                int *reasons, int *status);
void cumulon_r_bandwidth_cv(const double *x, const double *y, const int *n, const int *ndim,
                            const int *kernel, const int *threads, double *scale, double *result,
                            int *status);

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
static R_NativePrimitiveArgType estimatesTypes[] = {D, D, I, I, D, I, D, I, D, I, I, I, D, I, I};
static R_NativePrimitiveArgType bandwidthCvTypes[] = {D, D, I, I, I, I, D, D, I};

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
                                        ENTRY(cumulon_r_kernel_estimates, estimatesTypes),
                                        ENTRY(cumulon_r_bandwidth_cv, bandwidthCvTypes),
                                        {NULL, NULL, 0, NULL}};

void R_init_cumulon(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, NULL, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
