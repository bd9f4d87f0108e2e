// Simulation, fitting and goodness of fit for the BB families (bb_families.h): the host
// core's C++ side of bb_copulas.h.
#pragma once

#include <cstdint>

#include "bb_families.h"

namespace cumulon_host::bb {

// The library's inverseDerivPhiBB (cumulon.h), handed in by the host: the host core is not
// linked against the library in every host.
using InverseDerivPhiFn = void (*)(const double *target, const std::int32_t *ntarget,
                                   const double *delta, const double *theta, double *solution,
                                   const std::int32_t *family, const double *tolStep,
                                   const double *tolResid, const std::int32_t *maxIter,
                                   std::int32_t *status);

enum class Status { ok, noMemory };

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
                std::int32_t threads, double *u, double *v, SimulationCounts *counts);

// R_i / (n + 1) with mid-ranks for ties, into out[0..n).
Status pseudoObservations(const double *x, std::int64_t n, double *out);

struct Fit {
  double delta, theta;
  double seDelta, seTheta;  // from the observed information; NaN where it is not positive
  double covariance;        // between delta and theta
  double logLik, aic;
  double tau, lower, upper;  // implied by the estimates
  std::int32_t evaluations;  // of the log-likelihood
  bool atBoundary;           // an estimate at the edge of the range (or of the search box)
};

// Maximum pseudo-likelihood on pseudo-observations u, v (in (0, 1)), n >= 2. start: null to
// start from Kendall's tau and the tail dependence, or {delta, theta} inside the range.
Status fitPseudo(const FamilyInfo &family, const double *u, const double *v, std::int64_t n,
                 const double *start, Fit *fit);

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
                     InverseDerivPhiFn solve, GoodnessOfFit *result);

// S_n for pseudo-observations u, v under the copula.
double cramerVonMises(const Copula &copula, const double *u, const double *v, std::int64_t n);

}  // namespace cumulon_host::bb
