// The .C entry of the empirical copula (native/include/empirical_copula.h, copied in from
// hosts/native by build-package), with the package's own empircop: ties share the largest
// rank. interpolate nonzero gives the bilinear interpolation between the nodes of the n-by-n
// grid. status: the core's (0 OK, 2 no memory; the R wrapper has checked everything else).
#include <cstdint>

#include "cumulon.h"
#include "empirical_copula.h"

extern "C" void cumulon_empirical_copula_c(const double *x, const double *y, const int *n,
                                           const double *u, const double *v, const int *m,
                                           const int *interpolate, double *copula, int *status) {
  *status = *interpolate != 0
                ? cumulon_empirical_copula_bilinear(x, y, *n, u, v, *m, empircop, copula)
                : cumulon_empirical_copula(x, y, *n, u, v, *m, empircop, copula);
}
