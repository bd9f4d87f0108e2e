// Simulation, fitting and goodness of fit for the BB families (bb_families.h): the host
// core's C++ side of bb_copulas.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "bb_families.h"
#include "correlation_tests.h"  // cumulon_interrupt_fn

namespace cumulon_host::bb {

// The library's inverseDerivPhiBB (cumulon.h), handed in by the host: the host core is not
// linked against the library in every host.
using InverseDerivPhiFn = void (*)(const double *target, const std::int32_t *ntarget,
                                   const double *delta, const double *theta, double *solution,
                                   const std::int32_t *family, const double *tolStep,
                                   const double *tolResid, const std::int32_t *maxIter,
                                   std::int32_t *status);

enum class Status { ok, noMemory, interrupted };

// Where a long computation may stop: between the simulation's batches, the bootstrap's
// replicates and the optimiser's iterations. On the calling thread it asks the host's
// callback (the host may only be called there); a thread the computation started reads
// instead a flag that the calling thread raises once the host has asked to stop.
class Stop {
 public:
  Stop() = default;
  Stop(cumulon_interrupt_fn fn, void *context) : fn_(fn), context_(context) {}
  explicit Stop(const std::atomic<bool> *flag) : flag_(flag) {}
  bool requested() const {
    if (flag_ != nullptr) return flag_->load(std::memory_order_relaxed);
    return fn_ != nullptr && fn_(context_) != 0;
  }

 private:
  cumulon_interrupt_fn fn_ = nullptr;
  void *context_ = nullptr;
  const std::atomic<bool> *flag_ = nullptr;
};

// How the points of a simulation were settled.
struct SimulationCounts {
  std::int64_t library = 0;   // the library's solution, status 1, confirmed by the bracket check
  std::int64_t refined = 0;   // status other than 1, or failing the check: solved again here
  std::int64_t rejected = 0;  // of those refined: status 1, but the check failed
  std::int64_t overflow = 0;  // |phi'(u) / w| beyond a double: never handed to the library
};

// n points of the copula by the conditional method, into u[0..n) and v[0..n). The points
// are drawn in batches of kBatch, batch b from the stream (seed, b), so the sample depends
// on the seed only, not on threads (>= 1).
inline constexpr std::int64_t kBatch = 4096;
Status simulate(const Copula &copula, std::int64_t n, std::uint64_t seed, InverseDerivPhiFn solve,
                std::int32_t threads, const Stop &stop, double *u, double *v,
                SimulationCounts *counts);

// R_i / (n + 1) with mid-ranks for ties, into out[0..n).
Status pseudoObservations(const double *x, std::int64_t n, double *out);

struct Fit {
  double delta, theta;
  double seDelta, seTheta;  // rank-corrected (see standardErrors in bb_fit.cpp); NaN where the
                            // information is not positive definite
  double covariance;        // between delta and theta
  double logLik, aic;
  double tau, lower, upper;  // implied by the estimates
  std::int32_t evaluations;  // of the log-likelihood
  bool atBoundary;           // an estimate at the edge of the range (or of the search box)
};

// Maximum pseudo-likelihood on pseudo-observations u, v (in (0, 1)), n >= 2. start: null to
// start from Kendall's tau and the tail dependence, or {delta, theta} inside the range.
// withErrors: false leaves the standard errors and the covariance NaN (the bootstrap's
// refits need the estimates only).
Status fitPseudo(const FamilyInfo &family, const double *u, const double *v, std::int64_t n,
                 const double *start, bool withErrors, const Stop &stop, Fit *fit);

struct GoodnessOfFit {
  Fit fit;
  double statistic;  // S_n
  double pValue;
  std::int32_t replicates;
  SimulationCounts counts;  // over the bootstrap's simulations
};

// The Cramer-von Mises statistic between the empirical copula and the fitted one, with a
// parametric bootstrap: replicate r simulates n points with the seed drawn from the stream
// (seed, r), refits (started from the fit) and recomputes, on threads; the p-value is
// (1 + #{S* >= S}) / (B + 1), the same for any thread count.
Status goodnessOfFit(const FamilyInfo &family, const double *x, const double *y, std::int64_t n,
                     std::int32_t replicates, std::uint64_t seed, std::int32_t threads,
                     InverseDerivPhiFn solve, const Stop &stop, GoodnessOfFit *result);

// S_n for pseudo-observations u, v under the copula.
double cramerVonMises(const Copula &copula, const double *u, const double *v, std::int64_t n);

}  // namespace cumulon_host::bb
