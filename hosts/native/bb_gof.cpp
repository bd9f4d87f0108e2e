#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "bb_models.h"
#include "bb_workers.h"
#include "random.h"

namespace cumulon_host::bb {

double cramerVonMises(const Copula &copula, const double *u, const double *v, std::int64_t n) {
  // C_n(U_i, V_i) = #{j : U_j <= U_i, V_j <= V_i} / n for every i at once: the points in
  // order of u, each run of equal u entered into a Fenwick tree over v's ranks before any of
  // the run is counted; ties in v share the largest rank, so "<=" counts them all.
  const auto m = static_cast<std::size_t>(n);
  std::vector<std::int64_t> byU(m);
  std::iota(byU.begin(), byU.end(), 0);
  std::sort(byU.begin(), byU.end(), [u](std::int64_t a, std::int64_t b) { return u[a] < u[b]; });
  std::vector<double> sortedV(v, v + n);
  std::sort(sortedV.begin(), sortedV.end());
  std::vector<std::int64_t> tree(m + 1, 0);
  auto rankOf = [&](std::int64_t i) {
    return std::upper_bound(sortedV.begin(), sortedV.end(), v[i]) - sortedV.begin();  // 1..n
  };
  double sum = 0.0;
  for (std::size_t s = 0; s < m;) {
    std::size_t e = s;
    while (e + 1 < m && u[byU[e + 1]] == u[byU[s]]) ++e;
    for (std::size_t k = s; k <= e; ++k) {
      for (auto r = rankOf(byU[k]); r <= static_cast<std::int64_t>(m); r += r & -r) ++tree[r];
    }
    for (std::size_t k = s; k <= e; ++k) {
      const std::int64_t i = byU[k];
      std::int64_t count = 0;
      for (auto r = rankOf(i); r > 0; r -= r & -r) count += tree[r];
      const double diff =
          static_cast<double>(count) / static_cast<double>(n) - copula.cdf(u[i], v[i]);
      sum += diff * diff;
    }
    s = e + 1;
  }
  return sum;
}

namespace {

// A replicate's pseudo-observations with the data's ties. Tied data are read as values of a
// continuous variable cut into steps: tied values are neighbours in its order. A sample
// from the fitted copula, ranked without ties, would not have them, and the empirical
// copula of tied data (ties at their largest rank) sits further from any fitted copula
// than that of a continuous sample: the bootstrap would then reject a true family at once.
// So the replicate's i-th smallest simulated value takes the data's i-th smallest
// pseudo-observation: the same multiset, the same tie groups, in the simulated order.
// Without ties these are the ranks (k + 1) / (n + 1) that pseudoObservations gives.
class Margin {
 public:
  Margin(const double *pseudo, std::size_t n) : levels_(pseudo, pseudo + n) {
    std::sort(levels_.begin(), levels_.end());
    tied_ = std::adjacent_find(levels_.begin(), levels_.end()) != levels_.end();
  }

  // `order` is scratch of the sample's size.
  Status pseudoObservations(const double *sample, std::int64_t n, std::vector<std::size_t> &order,
                            double *out) const {
    if (!tied_) return bb::pseudoObservations(sample, n, out);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [sample](std::size_t a, std::size_t b) { return sample[a] < sample[b]; });
    for (std::size_t k = 0; k < order.size(); ++k) out[order[k]] = levels_[k];
    return Status::ok;
  }

 private:
  std::vector<double> levels_;
  bool tied_ = false;
};

}  // namespace

Status goodnessOfFit(const FamilyInfo &family, const double *x, const double *y, std::int64_t n,
                     std::int32_t replicates, std::uint64_t seed, std::int32_t threads,
                     InverseDerivPhiFn solve, const Stop &stop, GoodnessOfFit *result) {
  result->statistic = result->pValue = std::numeric_limits<double>::quiet_NaN();
  result->replicates = 0;
  result->counts = SimulationCounts{};
  std::vector<double> u, v, stars;
  try {
    u.resize(static_cast<std::size_t>(n));
    v.resize(static_cast<std::size_t>(n));
    stars.assign(static_cast<std::size_t>(std::max(replicates, 0)), 0.0);
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  if (pseudoObservations(x, n, u.data()) != Status::ok ||
      pseudoObservations(y, n, v.data()) != Status::ok) {
    return Status::noMemory;
  }
  const Status first = fitPseudo(family, u.data(), v.data(), n, nullptr, true, stop, &result->fit);
  if (first != Status::ok) return first;
  const Copula fitted(family, result->fit.delta, result->fit.theta);
  try {
    result->statistic = cramerVonMises(fitted, u.data(), v.data(), n);
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  const double start[2] = {result->fit.delta, result->fit.theta};
  std::optional<Margin> marginU, marginV;
  try {
    marginU.emplace(u.data(), u.size());
    marginV.emplace(v.data(), v.size());
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  std::atomic<std::int64_t> next{0};  // 64 bits: it passes replicates once per worker
  std::atomic<bool> failed{false};
  // Raised by the calling thread (worker 0) when the host asks to stop; the other workers'
  // refits read it between their iterations.
  std::atomic<bool> stopped{false};
  const Stop offCaller(&stopped);
  const std::int32_t workers = std::max(1, std::min(threads, std::max(replicates, 1)));
  std::vector<SimulationCounts> perWorker;
  try {
    perWorker.resize(static_cast<std::size_t>(workers));
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  auto work = [&](std::size_t worker) {
    const Stop &mine = worker == 0 ? stop : offCaller;
    try {
      std::vector<double> su(u.size()), sv(u.size()), pu(u.size()), pv(u.size());
      std::vector<std::size_t> order(u.size());
      for (std::int64_t r = next++; r < replicates && !failed && !stopped; r = next++) {
        if (worker == 0 && stop.requested()) {
          stopped = true;
          break;
        }
        // Replicate r's sample comes from its own seed, drawn from the stream (seed, r).
        const std::uint64_t replicateSeed = Xoshiro256(seed, static_cast<std::uint64_t>(r)).next();
        SimulationCounts counts;
        const Status simulated =
            simulate(fitted, n, replicateSeed, solve, 1, mine, su.data(), sv.data(), &counts);
        if (simulated == Status::interrupted) {
          stopped = true;  // the caller's answer, or already raised by it
          break;
        }
        if (simulated != Status::ok ||
            marginU->pseudoObservations(su.data(), n, order, pu.data()) != Status::ok ||
            marginV->pseudoObservations(sv.data(), n, order, pv.data()) != Status::ok) {
          failed = true;
          break;
        }
        perWorker[worker].library += counts.library;
        perWorker[worker].refined += counts.refined;
        perWorker[worker].rejected += counts.rejected;
        perWorker[worker].overflow += counts.overflow;
        Fit refit;
        const Status refitted =
            fitPseudo(family, pu.data(), pv.data(), n, start, false, mine, &refit);
        if (refitted == Status::interrupted) {
          stopped = true;  // the caller's answer, or already raised by it
          break;
        }
        if (refitted != Status::ok) {
          failed = true;
          break;
        }
        const Copula c(family, refit.delta, refit.theta);
        stars[static_cast<std::size_t>(r)] = cramerVonMises(c, pu.data(), pv.data(), n);
      }
    } catch (const std::bad_alloc &) {
      failed = true;
    }
  };
  if (!runWorkers(workers, work, failed)) return Status::noMemory;
  if (stopped) return Status::interrupted;
  std::int64_t atLeast = 0;
  for (double s : stars) atLeast += s >= result->statistic ? 1 : 0;
  result->replicates = replicates;
  result->pValue = (1.0 + static_cast<double>(atLeast)) / (1.0 + static_cast<double>(replicates));
  for (const SimulationCounts &c : perWorker) {
    result->counts.library += c.library;
    result->counts.refined += c.refined;
    result->counts.rejected += c.rejected;
    result->counts.overflow += c.overflow;
  }
  return Status::ok;
}

}  // namespace cumulon_host::bb
