// The C interface of the BB families (bb_copulas.h): argument checks, then the core.
// Nothing throws across it: the core reports allocation and thread failures as a status.
#include "bb_copulas.h"

#include <cmath>
#include <exception>
#include <vector>

#include "bb_families.h"
#include "bb_models.h"

namespace {

using cumulon_host::bb::Check;
using cumulon_host::bb::Copula;
using cumulon_host::bb::findFamily;
using cumulon_host::bb::Fit;
using cumulon_host::bb::Status;
using cumulon_host::bb::Stop;

// The libraries' limit on a vector (host_rules.json, limits), which also keeps every size
// within a 32-bit size_t.
constexpr int64_t kMaxSample = 2147483647;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// Check gains one. A value without a case falls through to CUMULON_BB_BAD_ARGUMENT, so it never
// passes as success.
int statusOf(Check c) {
  switch (c) {
    case Check::ok:
      return CUMULON_BB_OK;
    case Check::badFamily:
      return CUMULON_BB_BAD_FAMILY;
    case Check::badDelta:
      return CUMULON_BB_BAD_DELTA;
    case Check::badTheta:
      return CUMULON_BB_BAD_THETA;
  }
  return CUMULON_BB_BAD_ARGUMENT;
}

// Status::noMemory breaks out to the last return, which also takes a value that has no case:
// whatever is not listed reads as CUMULON_BB_NO_MEMORY, not as success.
int statusOf(Status s) {
  switch (s) {
    case Status::ok:
      return CUMULON_BB_OK;
    case Status::interrupted:
      return CUMULON_BB_INTERRUPTED;
    case Status::noMemory:
      break;
  }
  return CUMULON_BB_NO_MEMORY;
}

// False at the first NaN or infinity, true for n = 0. checkSample runs it before constant, whose
// comparisons mean nothing on NaN: NaN != NaN holds, so a column of NaN would count as varying.
bool finiteData(const double *x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) return false;
  }
  return true;
}

// Compares every value with the first, exactly and without a tolerance: 3, 3, 3 is constant, 3, 3,
// 4 is not, and -0 equals +0. It is also true for n below 2, sizes that checkSample turns away
// before the call.
bool constant(const double *x, int64_t n) {
  for (int64_t i = 1; i < n; ++i) {
    if (x[i] != x[0]) return false;
  }
  return true;
}

// Shared by cumulon_bb_fit and cumulon_bb_gof, so a field added to Fit reaches callers of either
// only once it is copied here. The bool atBoundary crosses the C interface as 1 or 0.
void copyFit(const Fit &f, cumulon_bb_fit_result *out) {
  out->delta = f.delta;
  out->theta = f.theta;
  out->se_delta = f.seDelta;
  out->se_theta = f.seTheta;
  out->covariance = f.covariance;
  out->loglik = f.logLik;
  out->aic = f.aic;
  out->tau = f.tau;
  out->lower = f.lower;
  out->upper = f.upper;
  out->evaluations = f.evaluations;
  out->at_boundary = f.atBoundary ? 1 : 0;
}

void copyCounts(const cumulon_host::bb::SimulationCounts &c, cumulon_bb_counts *out) {
  out->library = c.library;
  out->refined = c.refined;
  out->rejected = c.rejected;
  out->overflow = c.overflow;
}

}  // namespace

extern "C" {

// The entry points that take delta and theta call this first and go on only with CUMULON_BB_OK.
// They then dereference findFamily(family) without a null check, so checkParameters must keep
// refusing each family that findFamily does not know.
int cumulon_bb_check(int32_t family, double delta, double theta) {
  return statusOf(cumulon_host::bb::checkParameters(family, delta, theta));
}

int cumulon_bb_generator(int32_t family, double delta, double theta, int32_t which, const double *x,
                         int64_t n, double *out) {
  const int check = cumulon_bb_check(family, delta, theta);
  if (check != CUMULON_BB_OK) return check;
  // Null arrays are accepted when n is 0, as nothing is read or written then. The range test on
  // which lets the switch below treat its default as CUMULON_BB_LOG_PHI, so a new code needs both
  // its own case and a place within these bounds.
  if (n < 0 || (n > 0 && (x == nullptr || out == nullptr)) || which < CUMULON_BB_PHI ||
      which > CUMULON_BB_LOG_PHI) {
    return CUMULON_BB_BAD_ARGUMENT;
  }
  const Copula c(*findFamily(family), delta, theta);
  for (int64_t i = 0; i < n; ++i) {
    // The value is read before out[i] is written, so out may be the same array as x.
    const double t = x[i];
    switch (which) {
      case CUMULON_BB_PHI:
        out[i] = c.phi(t);
        break;
      case CUMULON_BB_PHI_INVERSE:
        out[i] = c.phiInverse(t);
        break;
      case CUMULON_BB_PHI_DERIV:
        out[i] = c.phiDeriv(t);
        break;
      default:
        // Outside [0, 1] the result is NaN, for example at t = 1.5. A NaN t fails both comparisons
        // and takes the same branch.
        out[i] = t >= 0.0 && t <= 1.0 ? c.logPhiOf(c.fromT(t)) : std::nan("");
        break;
    }
  }
  return CUMULON_BB_OK;
}

int cumulon_bb_copula(int32_t family, double delta, double theta, int32_t which, const double *u,
                      const double *v, int64_t n, double *out) {
  const int check = cumulon_bb_check(family, delta, theta);
  if (check != CUMULON_BB_OK) return check;
  if (n < 0 || (n > 0 && (u == nullptr || v == nullptr || out == nullptr)) ||
      which < CUMULON_BB_CDF || which > CUMULON_BB_LOG_DENSITY) {
    return CUMULON_BB_BAD_ARGUMENT;
  }
  const Copula c(*findFamily(family), delta, theta);
  for (int64_t i = 0; i < n; ++i) {
    switch (which) {
      case CUMULON_BB_CDF:
        out[i] = c.cdf(u[i], v[i]);
        break;
      case CUMULON_BB_DENSITY:
        // The density is the exponential of the log density, so it can underflow where the log is
        // still finite: a log density of -800 gives 0 here and -800 under CUMULON_BB_LOG_DENSITY.
        out[i] = std::exp(c.logDensity(u[i], v[i]));
        break;
      default:
        out[i] = c.logDensity(u[i], v[i]);
        break;
    }
  }
  return CUMULON_BB_OK;
}

int cumulon_bb_dependence(int32_t family, double delta, double theta, double *tau, double *lower,
                          double *upper) {
  const int check = cumulon_bb_check(family, delta, theta);
  if (check != CUMULON_BB_OK) return check;
  const Copula c(*findFamily(family), delta, theta);
  // Each output is optional: a null pointer skips that measure and its computation.
  if (tau != nullptr) *tau = c.tau();
  if (lower != nullptr) *lower = c.lowerTail();
  if (upper != nullptr) *upper = c.upperTail();
  return CUMULON_BB_OK;
}

int cumulon_bb_simulate(int32_t family, double delta, double theta, int64_t n, uint64_t seed,
                        int32_t threads, cumulon_inverse_deriv_phi_fn solve,
                        cumulon_interrupt_fn interrupt, void *interrupt_context, double *u,
                        double *v, cumulon_bb_counts *counts) {
  const int check = cumulon_bb_check(family, delta, theta);
  if (check != CUMULON_BB_OK) return check;
  if (n < 0 || n > kMaxSample || threads < 1 || solve == nullptr ||
      (n > 0 && (u == nullptr || v == nullptr))) {
    return CUMULON_BB_BAD_ARGUMENT;
  }
  try {
    cumulon_host::bb::SimulationCounts c;
    const Copula copula(*findFamily(family), delta, theta);
    const int status =
        statusOf(cumulon_host::bb::simulate(copula, n, seed, solve, threads,
                                            Stop(interrupt, interrupt_context), u, v, &c));
    // The counts are written only after a complete run. On an interrupt or a failure the caller's
    // struct keeps what it held, and a null counts is allowed.
    if (status == CUMULON_BB_OK && counts != nullptr) copyCounts(c, counts);
    return status;
  } catch (const std::exception &) {
    return CUMULON_BB_NO_MEMORY;
  }
}

namespace {

// The order of the tests decides which error a caller sees. A negative n is a bad argument while n
// of 0 or 1 is bad data, and when both columns are constant x is the one reported. The pointers
// are tested before finiteData reads through them.
int checkSample(int32_t family, const double *x, const double *y, int64_t n) {
  if (findFamily(family) == nullptr) return CUMULON_BB_BAD_FAMILY;
  if (x == nullptr || y == nullptr || n < 0 || n > kMaxSample) return CUMULON_BB_BAD_ARGUMENT;
  if (n < 2 || !finiteData(x, n) || !finiteData(y, n)) return CUMULON_BB_BAD_DATA;
  // One distinct value gives every point the same pseudo-observation: a likelihood that
  // does not depend on how the two variables go together, whose optimum means nothing.
  if (constant(x, n)) return CUMULON_BB_CONSTANT_X;
  if (constant(y, n)) return CUMULON_BB_CONSTANT_Y;
  return CUMULON_BB_OK;
}

}  // namespace

int cumulon_bb_fit(int32_t family, const double *x, const double *y, int64_t n,
                   cumulon_interrupt_fn interrupt, void *interrupt_context,
                   cumulon_bb_fit_result *result) {
  const int check = checkSample(family, x, y, n);
  if (check != CUMULON_BB_OK) return check;
  if (result == nullptr) return CUMULON_BB_BAD_ARGUMENT;
  try {
    // These allocations can throw, so they stand inside the try block.
    std::vector<double> u(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
    // Each column is transformed on its own, and the fit sees only u and v, not x and y. The
    // second call is skipped if the first fails.
    if (cumulon_host::bb::pseudoObservations(x, n, u.data()) != Status::ok ||
        cumulon_host::bb::pseudoObservations(y, n, v.data()) != Status::ok) {
      return CUMULON_BB_NO_MEMORY;
    }
    Fit fit;
    const Status s = cumulon_host::bb::fitPseudo(*findFamily(family), u.data(), v.data(), n,
                                                 nullptr, true, Stop(interrupt, interrupt_context),
                                                 &fit);
    // An interrupted or failed fit returns before copyFit, so result is written only on success.
    if (s != Status::ok) return statusOf(s);
    copyFit(fit, result);
    return CUMULON_BB_OK;
  } catch (const std::exception &) {
    return CUMULON_BB_NO_MEMORY;
  }
}

int cumulon_bb_gof(int32_t family, const double *x, const double *y, int64_t n, int32_t replicates,
                   uint64_t seed, int32_t threads, cumulon_inverse_deriv_phi_fn solve,
                   cumulon_interrupt_fn interrupt, void *interrupt_context,
                   cumulon_bb_gof_result *result) {
  // The sample is checked before the other arguments, so a bad sample is reported even when result
  // or solve is null as well.
  const int check = checkSample(family, x, y, n);
  if (check != CUMULON_BB_OK) return check;
  if (result == nullptr || solve == nullptr || replicates < 1 || threads < 1) {
    return CUMULON_BB_BAD_ARGUMENT;
  }
  try {
    cumulon_host::bb::GoodnessOfFit g;
    // Unlike cumulon_bb_fit, this hands x and y over as they are and makes no pseudo-observations
    // here. The outcome is gathered in the local g, so result stays untouched unless the whole
    // test succeeds.
    const Status s =
        cumulon_host::bb::goodnessOfFit(*findFamily(family), x, y, n, replicates, seed, threads,
                                        solve, Stop(interrupt, interrupt_context), &g);
    if (s != Status::ok) return statusOf(s);
    copyFit(g.fit, &result->fit);
    result->statistic = g.statistic;
    result->p_value = g.pValue;
    copyCounts(g.counts, &result->counts);
    return CUMULON_BB_OK;
  } catch (const std::exception &) {
    return CUMULON_BB_NO_MEMORY;
  }
}

}  // extern "C"
