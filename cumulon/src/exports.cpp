// The exports of libcumulon: thin shims. Each reads its size and option pointers once into
// named locals, wraps the host vectors in spans and calls the numerical core; nothing else
// happens here, and no exception can cross into the host (the core throws none).
#include "cumulon.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "bb_inversion.h"
#include "empirical_counts.h"
#include "group_peaks.h"
#include "interpolated_copula.h"
#include "joint_density.h"
#include "rank_dependence.h"

namespace {

// The elements a host vector holds by its length: none for a length below 1.
template <typename T>
std::span<T> countedSpan(T *first, std::int32_t length) {
  return {first, length > 0 ? static_cast<std::size_t>(length) : 0};
}

// The cells of a host matrix of order `order`, or none when order * order cannot be held in
// std::size_t (a 32-bit host reaches that at order 65536, long before it could hold such a
// matrix); the core then writes nothing.
template <typename T>
std::span<T> squareSpan(T *first, std::int32_t order) {
  if (order < 1) return {};
  const auto side = static_cast<std::uint64_t>(order);
  const std::uint64_t cells = side * side;  // < 2^62
  if (cells > SIZE_MAX) return {};
  return {first, static_cast<std::size_t>(cells)};
}

}  // namespace

extern "C" {

CUMULON_EXPORT void CUMULON_CALL cumulon(const double *grid, const double *sample,
                                         const int32_t *nGrid, const int32_t *nSample,
                                         int32_t *counts) {
  const std::int32_t gridLength = *nGrid;
  const std::int32_t sampleLength = *nSample;
  cumulon_core::cumulon(sampleLength, countedSpan(grid, gridLength),
                        countedSpan(sample, sampleLength), countedSpan(counts, gridLength));
}

CUMULON_EXPORT void CUMULON_CALL empircop(const int32_t *n, const int32_t *cellCounts,
                                          int32_t *cumCounts) {
  const std::int32_t order = *n;
  cumulon_core::empircop(order, squareSpan(cellCounts, order), squareSpan(cumCounts, order));
}

CUMULON_EXPORT void CUMULON_CALL rho_EC(const void * /*unused1*/, const void * /*unused2*/,
                                        const int32_t *ranks, const int32_t *n, double *rho) {
  const std::int32_t length = *n;
  cumulon_core::rho_EC(countedSpan(ranks, length), *rho);
}

CUMULON_EXPORT void CUMULON_CALL tau_EC(const void * /*unused1*/, const void * /*unused2*/,
                                        const int32_t *ranks, const int32_t *n, double *tau) {
  const std::int32_t length = *n;
  cumulon_core::tau_EC(countedSpan(ranks, length), *tau);
}

CUMULON_EXPORT void CUMULON_CALL jointDensity(const double *x, const double *y, const int32_t *n,
                                              const double *breaksX, const double *breaksY,
                                              const int32_t *nBins, const void * /*unused7*/,
                                              double *binCounts, const double *shiftX,
                                              const double *shiftY) {
  const std::int32_t points = *n;
  const std::int32_t bins = *nBins;
  const double shiftFirst = *shiftX;
  const double shiftSecond = *shiftY;
  cumulon_core::jointDensity(countedSpan(x, points), countedSpan(y, points),
                             countedSpan(breaksX, bins), countedSpan(breaksY, bins),
                             squareSpan(binCounts, bins), shiftFirst, shiftSecond);
}

CUMULON_EXPORT void CUMULON_CALL get2peaks(const double *keys, const double *vals, double *top1,
                                           double *top2, const int32_t *ngroups,
                                           const void * /*unused6*/, const int32_t *ndata,
                                           int32_t *gapFlag) {
  const std::int32_t slots = *ngroups;
  const std::int32_t data = *ndata;
  cumulon_core::get2peaks(countedSpan(keys, data), countedSpan(vals, data),
                          countedSpan(top1, slots), countedSpan(top2, slots), slots, data,
                          *gapFlag);
}

CUMULON_EXPORT void CUMULON_CALL interpcopR(const double *xval, const double *yval,
                                            const int32_t *yrank, const int32_t *nval,
                                            const double *u, const double *v,
                                            const int32_t *npts, double *cop) {
  const std::int32_t length = *nval;
  const std::int32_t points = *npts;
  cumulon_core::interpcopR(countedSpan(xval, length), countedSpan(yval, length),
                           countedSpan(yrank, length), length, countedSpan(u, points),
                           countedSpan(v, points), points, countedSpan(cop, points));
}

CUMULON_EXPORT void CUMULON_CALL inverseDerivPhiBB(const double *target, const int32_t *ntarget,
                                                   const double *delta, const double *theta,
                                                   double *solution, const int32_t *family,
                                                   const double *tolStep, const double *tolResid,
                                                   const int32_t *maxIter, int32_t *status) {
  const std::int32_t count = *ntarget;
  const double d = *delta;
  const double th = *theta;
  const std::int32_t code = *family;
  const double stepTolerance = *tolStep;
  const double residTolerance = *tolResid;
  const std::int32_t limit = *maxIter;
  cumulon_core::inverseDerivPhiBB(countedSpan(target, count), count, d, th,
                                  countedSpan(solution, count), code, stepTolerance,
                                  residTolerance, limit, countedSpan(status, count));
}

}  // extern "C"
