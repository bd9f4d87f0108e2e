#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "bb_models.h"

namespace cumulon_host::bb {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The search box in the transformed parameters, a = ln(theta - thetaMin) and
// b = ln(delta - deltaMin): from 6e-6 to 100 above each lower bound.
constexpr double kLow = -12.0;
constexpr double kHigh = 4.6;

struct Params {
  double delta, theta;
};

Params fromTransformed(const FamilyInfo &f, double a, double b) {
  return {f.deltaMin + std::exp(b), f.thetaMin + std::exp(a)};
}

double logLik(const FamilyInfo &f, Params p, const double *u, const double *v, std::int64_t n) {
  if (checkParameters(f.code, p.delta, p.theta) != Check::ok) return -kInf;
  const Copula c(f, p.delta, p.theta);
  double sum = 0.0;
  for (std::int64_t i = 0; i < n; ++i) sum += c.logDensityInside(c.fromT(u[i]), c.fromT(v[i]));
  return std::isnan(sum) ? -kInf : sum;
}

// Kendall's tau of the pseudo-observations by counting inversions in a merge sort
// (O(n log n)); ties count as neither concordant nor discordant. Only a start value.
double sampleTau(const double *u, const double *v, std::int64_t n) {
  std::vector<std::int64_t> idx(static_cast<std::size_t>(n));
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [u, v](std::int64_t a, std::int64_t b) {
    return u[a] < u[b] || (u[a] == u[b] && v[a] < v[b]);
  });
  std::vector<double> y(idx.size()), tmp(idx.size());
  for (std::size_t i = 0; i < idx.size(); ++i) y[i] = v[idx[i]];
  double inversions = 0.0;
  for (std::size_t width = 1; width < y.size(); width *= 2) {
    for (std::size_t lo = 0; lo < y.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, y.size());
      const std::size_t hi = std::min(lo + 2 * width, y.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (y[j] < y[i]) {
          inversions += static_cast<double>(mid - i);
          tmp[k++] = y[j++];
        } else {
          tmp[k++] = y[i++];
        }
      }
      while (i < mid) tmp[k++] = y[i++];
      while (j < hi) tmp[k++] = y[j++];
    }
    std::swap(y, tmp);
  }
  const double pairs = 0.5 * static_cast<double>(n) * static_cast<double>(n - 1);
  return 1.0 - 2.0 * inversions / pairs;
}

double empiricalAt(const double *u, const double *v, std::int64_t n, double p) {
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < n; ++i) k += (u[i] <= p && v[i] <= p) ? 1 : 0;
  return static_cast<double>(k) / static_cast<double>(n);
}

// The other parameter, with one held, whose tau is the target: bisection on the transformed
// parameter (tau increases in each parameter of each family).
Params solveTau(const FamilyInfo &f, double target, double fixedValue, bool fixDelta) {
  double lo = kLow, hi = kHigh;
  auto at = [&](double x) {
    return fixDelta ? Params{fixedValue, f.thetaMin + std::exp(x)}
                    : Params{f.deltaMin + std::exp(x), fixedValue};
  };
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    const Params p = at(mid);
    const double tau = Copula(f, p.delta, p.theta).tauQuadrature(1e-9);
    if (tau < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return at(0.5 * (lo + hi));
}

// Candidates from Kendall's tau and the empirical tail dependence; the one of highest
// likelihood starts the search.
Params startValues(const FamilyInfo &f, const double *u, const double *v, std::int64_t n) {
  const double tau = std::clamp(sampleTau(u, v, n), 0.02, 0.95);
  const double k = std::max(2.0, std::floor(std::sqrt(static_cast<double>(n))));
  const double p = k / static_cast<double>(n);
  const double lower = std::clamp(empiricalAt(u, v, n, p) / p, 0.02, 0.95);
  const double upper =
      std::clamp((empiricalAt(u, v, n, 1.0 - p) - (1.0 - 2.0 * p)) / p, 0.02, 0.95);
  // lambda = 2^(-1/a) gives a = 1 / -log2(lambda); lambda = 2 - 2^(1/a) gives 1 / log2(2 - lambda).
  const double fromLower = -1.0 / std::log2(lower);
  const double fromUpper = 1.0 / std::log2(2.0 - upper);
  std::vector<double> deltas, thetas;
  for (double b : {-3.0, -1.0, 0.0, 1.0}) deltas.push_back(f.deltaMin + std::exp(b));
  for (double a : {-3.0, -1.0, 0.0, 1.0}) thetas.push_back(f.thetaMin + std::exp(a));
  std::vector<Params> candidates;
  switch (f.code) {
    case 1:  // lambda_U = 2 - 2^(1/delta), lambda_L = 2^(-1/(delta theta))
      deltas.push_back(std::max(1.0, fromUpper));
      candidates.push_back({std::max(1.0, fromUpper), fromLower / std::max(1.0, fromUpper)});
      break;
    case 3:  // lambda_U = 2 - 2^(1/theta)
    case 7:  // and BB7's lambda_L = 2^(-1/delta)
      thetas.push_back(std::max(1.0, fromUpper));
      if (f.code == 7) candidates.push_back({fromLower, std::max(1.0, fromUpper)});
      break;
    case 6:  // lambda_U = 2 - 2^(1/(delta theta))
      for (double share : {0.3, 0.7}) {
        const double product = std::max(1.0, fromUpper);
        deltas.push_back(std::max(1.0, std::pow(product, share)));
      }
      break;
    default:
      break;
  }
  for (double d : deltas) candidates.push_back(solveTau(f, tau, d, true));
  for (double t : thetas) candidates.push_back(solveTau(f, tau, t, false));
  Params best = candidates.front();
  double bestValue = -kInf;
  for (const Params &c : candidates) {
    const double value = logLik(f, c, u, v, n);
    if (value > bestValue) {
      bestValue = value;
      best = c;
    }
  }
  return best;
}

struct Simplex {
  double x[3][2];
  double f[3];
};

// Nelder-Mead on the negative log-likelihood in (a, b), restarted once from its result;
// false when asked to stop (between iterations).
bool nelderMead(const FamilyInfo &f, const double *u, const double *v, std::int64_t n,
                const Stop &stop, double start[2], std::int32_t *evaluations) {
  auto objective = [&](const double x[2]) {
    ++*evaluations;
    if (x[0] < kLow || x[0] > kHigh || x[1] < kLow || x[1] > kHigh) return kInf;
    return -logLik(f, fromTransformed(f, x[0], x[1]), u, v, n);
  };
  for (int round = 0; round < 2; ++round) {
    const double step = round == 0 ? 0.3 : 0.05;
    Simplex s;
    for (int i = 0; i < 3; ++i) {
      s.x[i][0] = start[0] + (i == 1 ? step : 0.0);
      s.x[i][1] = start[1] + (i == 2 ? step : 0.0);
      s.f[i] = objective(s.x[i]);
    }
    for (int iter = 0; iter < 500; ++iter) {
      if (stop.requested()) return false;
      int order[3] = {0, 1, 2};
      std::sort(order, order + 3, [&s](int a, int b) { return s.f[a] < s.f[b]; });
      const int best = order[0], mid = order[1], worst = order[2];
      const double spread = std::fabs(s.f[worst] - s.f[best]);
      const double size = std::max(std::fabs(s.x[worst][0] - s.x[best][0]),
                                   std::fabs(s.x[worst][1] - s.x[best][1]));
      if (spread <= 1e-10 * (1.0 + std::fabs(s.f[best])) && size < 1e-7) break;
      double centre[2], trial[2];
      for (int j = 0; j < 2; ++j) centre[j] = 0.5 * (s.x[best][j] + s.x[mid][j]);
      for (int j = 0; j < 2; ++j) trial[j] = centre[j] + (centre[j] - s.x[worst][j]);
      const double fr = objective(trial);
      if (fr < s.f[best]) {
        double expanded[2];
        for (int j = 0; j < 2; ++j) expanded[j] = centre[j] + 2.0 * (centre[j] - s.x[worst][j]);
        const double fe = objective(expanded);
        const bool useExpanded = fe < fr;
        for (int j = 0; j < 2; ++j) s.x[worst][j] = useExpanded ? expanded[j] : trial[j];
        s.f[worst] = useExpanded ? fe : fr;
      } else if (fr < s.f[mid]) {
        for (int j = 0; j < 2; ++j) s.x[worst][j] = trial[j];
        s.f[worst] = fr;
      } else {
        double contracted[2];
        const bool outside = fr < s.f[worst];
        for (int j = 0; j < 2; ++j) {
          contracted[j] = outside ? centre[j] + 0.5 * (trial[j] - centre[j])
                                  : centre[j] + 0.5 * (s.x[worst][j] - centre[j]);
        }
        const double fc = objective(contracted);
        if (fc < std::min(fr, s.f[worst])) {
          for (int j = 0; j < 2; ++j) s.x[worst][j] = contracted[j];
          s.f[worst] = fc;
        } else {
          for (int i : {mid, worst}) {
            for (int j = 0; j < 2; ++j) s.x[i][j] = s.x[best][j] + 0.5 * (s.x[i][j] - s.x[best][j]);
            s.f[i] = objective(s.x[i]);
          }
        }
      }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
      if (s.f[i] < s.f[best]) best = i;
    }
    start[0] = s.x[best][0];
    start[1] = s.x[best][1];
  }
  return true;
}

// The standard errors of maximum pseudo-likelihood (Genest, Ghoudi and Rivest 1995). The
// estimate solves sum_i l'(U_i, V_i) = 0, l' the score (the gradient of the log-density in
// (delta, theta)), at pseudo-observations U_i = R_i / (n + 1) that are themselves estimates:
// each is the empirical distribution function F_n at the i-th point. Expanding the mean
// score in theta about the truth and in F_n about F,
//   0 = (1/n) sum_i l'(U_i, V_i) + (1/n) sum_i l''(U_i, V_i) (theta^ - theta)
//     ~ (1/n) sum_i [l'(U_i, V_i) + W1(U_i) + W2(V_i)] - B (theta^ - theta),
// where B = -E l'' is the information and W1(s) = E[1(s <= U) dl'/du (U, V)] is the mean
// move of the score when the one point at s shifts every pseudo-observation above it
// (W2 the same in v). So sqrt(n) (theta^ - theta) -> N(0, B^-1 S B^-1), S the covariance of
// the corrected terms xi_i = l'_i + W1(U_i) + W2(V_i). From the sample:
//   W1(U_i) = (1/n) sum_j 1(U_i <= U_j) dl'/du (U_j, V_j), likewise W2 in v,
//   S = the sample covariance of the xi_i, B = -H / n with H the Hessian of the
//   log-likelihood, and Var(theta^) = (1/n) B^-1 S B^-1 = n H^-1 S H^-1.
// Without the W terms this is the robust (sandwich) form of the observed information, which
// treats the pseudo-observations as the true uniforms and understates the spread most where
// the fit leans on the extreme corners (BB2, BB3).
//
// Every derivative is a central difference of the point's log-density: the score with
// steps h of the parameters, its derivatives in u and v with the four-point stencil over
// (parameter, coordinate) with a step of 1e-4 of the coordinate's distance from the nearer
// edge of (0, 1), the scale on which the log-density changes there.
void standardErrors(const FamilyInfo &f, const double *u, const double *v, std::int64_t n,
                    Fit *fit) {
  // The stencils in the parameters, moved inside the range where the estimate sits within
  // two steps of its edge.
  double centre[2] = {fit->delta, fit->theta};
  const double mins[2] = {f.deltaMin, f.thetaMin};
  double h[2];
  for (int j = 0; j < 2; ++j) {
    h[j] = 1e-4 * std::max(std::fabs(centre[j]), 0.05);
    if (centre[j] - 2.0 * h[j] <= mins[j]) {
      centre[j] = mins[j] + 2.0 * h[j];
      fit->atBoundary = true;
    }
  }
  // H, the Hessian of the log-likelihood.
  auto at = [&](double dd, double dt) {
    ++fit->evaluations;
    return logLik(f, {centre[0] + dd, centre[1] + dt}, u, v, n);
  };
  const double f0 = at(0, 0);
  const double hdd = (at(h[0], 0) - 2.0 * f0 + at(-h[0], 0)) / (h[0] * h[0]);
  const double htt = (at(0, h[1]) - 2.0 * f0 + at(0, -h[1])) / (h[1] * h[1]);
  const double hdt =
      (at(h[0], h[1]) - at(h[0], -h[1]) - at(-h[0], h[1]) + at(-h[0], -h[1])) / (4.0 * h[0] * h[1]);
  fit->seDelta = fit->seTheta = fit->covariance = kNaN;
  const double det = hdd * htt - hdt * hdt;
  if (!(hdd < 0.0 && htt < 0.0 && det > 0.0 && std::isfinite(det))) return;

  // Per point: the score xi[j] (j = 0 delta, 1 theta) and its derivatives in u and v.
  const auto m = static_cast<std::size_t>(n);
  std::vector<double> xi[2], du[2], dv[2], both[2];
  const Copula plus[2] = {Copula(f, centre[0] + h[0], centre[1]),
                          Copula(f, centre[0], centre[1] + h[1])};
  const Copula minus[2] = {Copula(f, centre[0] - h[0], centre[1]),
                           Copula(f, centre[0], centre[1] - h[1])};
  auto ld = [](const Copula &c, double a, double b) {
    return c.logDensityInside(c.fromT(a), c.fromT(b));
  };
  for (int j = 0; j < 2; ++j) {
    xi[j].resize(m);
    du[j].resize(m);
    dv[j].resize(m);
    both[j].resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      const double a = u[i], b = v[i];
      const double sa = 1e-4 * std::min(a, 1.0 - a), sb = 1e-4 * std::min(b, 1.0 - b);
      const Copula &p = plus[j], &q = minus[j];
      xi[j][i] = (ld(p, a, b) - ld(q, a, b)) / (2.0 * h[j]);
      du[j][i] = (ld(p, a + sa, b) - ld(p, a - sa, b) - ld(q, a + sa, b) + ld(q, a - sa, b)) /
                 (4.0 * h[j] * sa);
      dv[j][i] = (ld(p, a, b + sb) - ld(p, a, b - sb) - ld(q, a, b + sb) + ld(q, a, b - sb)) /
                 (4.0 * h[j] * sb);
      const double sd = std::min(sa, sb);
      both[j][i] = (ld(p, a + sd, b + sd) - ld(p, a - sd, b - sd) - ld(q, a + sd, b + sd) +
                    ld(q, a - sd, b - sd)) /
                       (4.0 * h[j] * sd) -
                   du[j][i] - dv[j][i];
    }
  }
  // xi_i += W1(U_i) + W2(V_i): for each coordinate, the sums over the points at or above
  // each point's value, from the top down, a run of ties taking its whole sum.
  std::vector<std::size_t> order(m);
  for (int k = 0; k < 2; ++k) {
    const double *key = k == 0 ? u : v;
    const std::vector<double> *d = k == 0 ? du : dv;
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [key](std::size_t a, std::size_t b) { return key[a] > key[b]; });
    double sum[2] = {0.0, 0.0};
    for (std::size_t s = 0; s < m;) {
      std::size_t e = s;
      while (e + 1 < m && key[order[e + 1]] == key[order[s]]) ++e;
      for (std::size_t r = s; r <= e; ++r) {
        for (int j = 0; j < 2; ++j) sum[j] += d[j][order[r]];
      }
      for (std::size_t r = s; r <= e; ++r) {
        for (int j = 0; j < 2; ++j) xi[j][order[r]] += sum[j] / static_cast<double>(n);
      }
      s = e + 1;
    }
  }
  // The same sums once more, taken apart by quadrant: the points j at or above point i in
  // both coordinates enter W1 + W2 with du_j + dv_j, the slope along the diagonal, which is
  // here measured along the diagonal itself (both[] holds the difference). On BB2's and
  // BB3's corner ridge the slopes across it, du and dv, are huge and of opposite signs
  // while the slope along it is moderate; the points with equal ranks sit on its crest, and
  // the points below such a point in one coordinate are below it in the other, so that
  // only the measured diagonal slope remains of them. Q_i = sum over U_j >= U_i and
  // V_j >= V_i of both_j: the points by falling u, a run of ties entered before any of it
  // is asked, into a Fenwick tree over v's positions from the top.
  std::vector<double> sortedV(v, v + n);
  std::sort(sortedV.begin(), sortedV.end());
  // 1 + the number of values above v[i]: ties share it, and q_j <= q_i iff V_j >= V_i.
  auto position = [&](std::size_t i) {
    const auto below = std::upper_bound(sortedV.begin(), sortedV.end(), v[i]) - sortedV.begin();
    return m - static_cast<std::size_t>(below) + 1;
  };
  std::vector<double> tree[2] = {std::vector<double>(m + 1, 0.0), std::vector<double>(m + 1, 0.0)};
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [u](std::size_t a, std::size_t b) { return u[a] > u[b]; });
  for (std::size_t s = 0; s < m;) {
    std::size_t e = s;
    while (e + 1 < m && u[order[e + 1]] == u[order[s]]) ++e;
    for (std::size_t r = s; r <= e; ++r) {
      for (std::size_t q = position(order[r]); q <= m; q += q & (~q + 1)) {
        for (int j = 0; j < 2; ++j) tree[j][q] += both[j][order[r]];
      }
    }
    for (std::size_t r = s; r <= e; ++r) {
      double sum[2] = {0.0, 0.0};
      for (std::size_t q = position(order[r]); q > 0; q -= q & (~q + 1)) {
        for (int j = 0; j < 2; ++j) sum[j] += tree[j][q];
      }
      for (int j = 0; j < 2; ++j) xi[j][order[r]] += sum[j] / static_cast<double>(n);
    }
    s = e + 1;
  }
  // S, the covariance of the corrected terms.
  double mean[2] = {0.0, 0.0};
  for (int j = 0; j < 2; ++j) {
    for (double x : xi[j]) mean[j] += x;
    mean[j] /= static_cast<double>(n);
  }
  double s00 = 0.0, s01 = 0.0, s11 = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double a = xi[0][i] - mean[0], b = xi[1][i] - mean[1];
    s00 += a * a;
    s01 += a * b;
    s11 += b * b;
  }
  s00 /= static_cast<double>(n);
  s01 /= static_cast<double>(n);
  s11 /= static_cast<double>(n);
  // Var = n H^-1 S H^-1, H^-1 = [htt, -hdt; -hdt, hdd] / det.
  const double i00 = htt / det, i01 = -hdt / det, i11 = hdd / det;
  const double m00 = i00 * s00 + i01 * s01, m01 = i00 * s01 + i01 * s11;  // H^-1 S
  const double m10 = i01 * s00 + i11 * s01, m11 = i01 * s01 + i11 * s11;
  const double scale = static_cast<double>(n);
  const double vdd = scale * (m00 * i00 + m01 * i01);
  const double vtt = scale * (m10 * i01 + m11 * i11);
  const double vdt = scale * (m00 * i01 + m01 * i11);
  if (vdd > 0.0 && vtt > 0.0 && std::isfinite(vdd) && std::isfinite(vtt) && std::isfinite(vdt)) {
    fit->seDelta = std::sqrt(vdd);
    fit->seTheta = std::sqrt(vtt);
    fit->covariance = vdt;
  }
}

}  // namespace

Status pseudoObservations(const double *x, std::int64_t n, double *out) {
  try {
    // n is a checked sample size (below 2^31), so it fits a size_t on every target.
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::size_t> idx(count);
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::sort(idx.begin(), idx.end(), [x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    const double scale = 1.0 / (static_cast<double>(n) + 1.0);
    for (std::size_t s = 0; s < count;) {
      std::size_t e = s;
      while (e + 1 < count && x[idx[e + 1]] == x[idx[s]]) ++e;
      // ranks s + 1 .. e + 1 share their mean
      const double rank = 0.5 * (static_cast<double>(s) + static_cast<double>(e)) + 1.0;
      for (std::size_t k = s; k <= e; ++k) out[idx[k]] = rank * scale;
      s = e + 1;
    }
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  return Status::ok;
}

Status fitPseudo(const FamilyInfo &f, const double *u, const double *v, std::int64_t n,
                 const double *start, bool withErrors, const Stop &stop, Fit *fit) {
  *fit = Fit{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0, false};
  try {
    const Params p0 = start != nullptr ? Params{start[0], start[1]} : startValues(f, u, v, n);
    double x[2] = {std::log(std::max(p0.theta - f.thetaMin, 1e-5)),
                   std::log(std::max(p0.delta - f.deltaMin, 1e-5))};
    for (double &xi : x) xi = std::clamp(xi, kLow, kHigh);
    if (!nelderMead(f, u, v, n, stop, x, &fit->evaluations)) return Status::interrupted;
    const Params p = fromTransformed(f, x[0], x[1]);
    fit->delta = p.delta;
    fit->theta = p.theta;
    fit->atBoundary =
        x[0] < kLow + 0.5 || x[1] < kLow + 0.5 || x[0] > kHigh - 0.1 || x[1] > kHigh - 0.1;
    fit->logLik = logLik(f, p, u, v, n);
    fit->aic = 4.0 - 2.0 * fit->logLik;
    const Copula c(f, p.delta, p.theta);
    fit->tau = c.tau();
    fit->lower = c.lowerTail();
    fit->upper = c.upperTail();
    if (withErrors) standardErrors(f, u, v, n, fit);
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  return Status::ok;
}

}  // namespace cumulon_host::bb
