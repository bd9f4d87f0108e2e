#include "analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "csv.h"
#include "ranks.h"
#include "table.h"

namespace depreport {

namespace {

struct KernelName {
  const char *name;
  std::int32_t code;
};
// The library's kernel codes. Codes 1-3 weigh the distance over sqrt(h), codes 4-7 the
// squared distance over h; either way sqrt(h) is the support radius (1-6) or the standard
// deviation (7), which is what --bandwidth gives.
constexpr KernelName kKernels[] = {
    {"uniform", 1}, {"cosine", 2},    {"triangular", 3}, {"epanechnikov", 4}, {"biweight", 5},
    {"quartic", 5}, {"triweight", 6}, {"gaussian", 7},   {"normal", 7},
};

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::int32_t kernelCode(const std::string &name) {
  const std::string l = lower(name);
  for (const KernelName &k : kKernels)
    if (l == k.name) return k.code;
  return 0;
}

std::string canonicalKernel(std::int32_t code) {
  for (const KernelName &k : kKernels)
    if (k.code == code) return k.name;
  return "?";
}

struct Family {
  const char *name;
  std::int32_t code;
};
constexpr Family kFamilies[] = {{"bb1", 1}, {"bb2", 2}, {"bb3", 3}, {"bb6", 6}, {"bb7", 7}};

std::int32_t familyCode(const std::string &name) {
  const std::string l = lower(name);
  for (const Family &f : kFamilies)
    if (l == f.name || l == f.name + 2) return f.code;
  return 0;
}

constexpr std::size_t kMaxGridPoints = 1000000;
constexpr std::size_t kMaxRows =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 2;

// The prediction grid of one predictor: `count` evenly spaced points from its smallest to its
// largest value (the middle when count is 1).
std::vector<double> axisGrid(const std::vector<double> &values, std::size_t count) {
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  std::vector<double> g(count);
  if (count == 1) {
    g[0] = *lo / 2 + *hi / 2;
    return g;
  }
  for (std::size_t i = 0; i < count; ++i)
    g[i] = *lo + (*hi - *lo) * static_cast<double>(i) / static_cast<double>(count - 1);
  g[count - 1] = *hi;
  return g;
}

// Bin edges of one axis: k equal bins from the smallest value up; the last bin is open above
// and holds the largest value. A constant column gets a unit-wide range around its value.
void histogramEdges(const std::vector<double> &values, int k, std::vector<double> &edges,
                    double &top, double &shift) {
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  double a = *lo;
  double b = *hi;
  top = b;
  if (!(b > a)) {
    a -= 0.5;
    b += 0.5;
  }
  edges.resize(static_cast<std::size_t>(k));
  for (int m = 0; m < k; ++m) edges[static_cast<std::size_t>(m)] = a + (b - a) * m / k;
  edges[0] = a;
  // The library puts a value that equals a shifted edge into the bin below it. We want the
  // usual bins [edge, next edge), so every edge moves down by a few units in the last place
  // of the largest magnitude on the axis: below the edge itself, and above any value a CSV
  // file would hold short of it.
  const double magnitude = std::max(std::fabs(a), std::fabs(b));
  shift = std::ldexp(1.0, std::ilogb(magnitude) - 50);
}

void runRegression(const Options &options, const std::vector<std::vector<double>> &predictorCols,
                   const std::vector<double> &y, RegressionSection &reg, const Progress &progress) {
  const std::size_t n = y.size();
  const std::size_t d = predictorCols.size();
  reg.ndim = d;
  std::vector<double> x;  // n-by-d, column-major: element (i, k) at i + n*k
  x.reserve(n * d);
  for (const auto &col : predictorCols) x.insert(x.end(), col.begin(), col.end());

  std::size_t npred = 0;
  if (!options.at.empty()) {
    reg.points = predictionPoints(options.at, options.input, reg.predictors, npred);
    if (npred > kMaxRows) throw InputError(options.at + ": too many prediction points");
    reg.pointsFrom = options.at;
  } else {
    const std::size_t per =
        options.grid > 0 ? static_cast<std::size_t>(options.grid) : (d == 1 ? 50 : 10);
    npred = 1;
    for (std::size_t k = 0; k < d; ++k) {
      if (npred > kMaxGridPoints / per)
        throw InputError(
            fmt::format("a grid of {} points per predictor over {} predictors has "
                        "more than {} points; use --grid or --at",
                        per, d, kMaxGridPoints));
      npred *= per;
    }
    // A product grid with the first predictor varying fastest.
    reg.points.resize(npred * d);
    std::size_t stride = 1;
    for (std::size_t k = 0; k < d; ++k) {
      const std::vector<double> axis = axisGrid(predictorCols[k], per);
      for (std::size_t j = 0; j < npred; ++j) reg.points[j + npred * k] = axis[(j / stride) % per];
      stride *= per;
    }
    reg.pointsFrom = "grid";
  }

  reg.estimates.assign(npred, std::numeric_limits<double>::quiet_NaN());
  reg.status.assign(npred, RegressionSection::Status::ok);
  // One call per chunk of prediction points: progress can be shown between calls, and a point
  // whose weights sum to zero (where the library stops) costs that point only, since the next
  // call starts after it. The chunk holds about four million point pairs.
  const std::size_t chunk =
      std::max<std::size_t>(1, (std::size_t{1} << 22) / std::max<std::size_t>(1, n * d));
  const bool showProgress =
      progress && static_cast<double>(n) * static_cast<double>(npred) >= kProgressPairs;
  if (showProgress) progress(0, npred);
  std::vector<double> block;
  std::size_t j = 0;
  while (j < npred) {
    const std::size_t count = std::min(chunk, npred - j);
    block.resize(count * d);
    for (std::size_t k = 0; k < d; ++k)
      for (std::size_t r = 0; r < count; ++r)
        block[r + count * k] = reg.points[(j + r) + npred * k];
    double *out = reg.estimates.data() + j;
    libKreg(x, y, static_cast<std::int32_t>(d), block, static_cast<std::int32_t>(count),
            reg.kernelCode, reg.h, out, options.libraryLines);
    std::size_t r = 0;
    while (r < count && !isUnwritten(out[r])) {
      if (std::isnan(out[r])) reg.status[j + r] = RegressionSection::Status::notANumber;
      ++r;
    }
    if (r < count) {
      reg.status[j + r] = RegressionSection::Status::zeroWeight;
      j += r + 1;
    } else {
      j += count;
    }
    if (showProgress) progress(j, npred);
  }
}

}  // namespace

const char *bbStatusWords(std::int32_t status) {
  switch (status) {
    case 0:
      return "iteration limit reached";
    case 1:
      return "converged: step and residual below their tolerances";
    case 2:
      return "step below its tolerance; the residual, taken before the last step, not";
    case 3:
      return "stopped on the residual, step not below its tolerance";
    default:
      return "no status";
  }
}

const char *regressionStatusWords(RegressionSection::Status status) {
  switch (status) {
    case RegressionSection::Status::ok:
      return "ok";
    case RegressionSection::Status::zeroWeight:
      return "zero weight sum";
    case RegressionSection::Status::notANumber:
      return "not a number";
  }
  return "?";
}

void validateOptions(const Options &o) {
  if (kernelCode(o.kernel) == 0)
    throw InputError(
        fmt::format("unknown kernel {}; the kernels are uniform, cosine, triangular, "
                    "epanechnikov, biweight, triweight and gaussian",
                    quoteCell(o.kernel)));
  if (o.bandwidth && o.h) throw InputError("give --bandwidth or --h, not both");
  if (o.bandwidth && !(std::isfinite(*o.bandwidth) && *o.bandwidth > 0))
    throw InputError(
        fmt::format("the bandwidth must be a positive finite number, not {}", *o.bandwidth));
  if (o.h && !(std::isfinite(*o.h) && *o.h > 0))
    throw InputError(fmt::format("h must be a positive finite number, not {}", *o.h));
  if (o.bandwidth &&
      !(std::isfinite(*o.bandwidth * *o.bandwidth) && *o.bandwidth * *o.bandwidth > 0))
    throw InputError(
        fmt::format("the bandwidth {} is out of range: its square, h, must be a "
                    "positive finite number",
                    *o.bandwidth));
  if (o.copulaGrid < 1 || o.copulaGrid > 100)
    throw InputError("--copula-grid must lie between 1 and 100");
  if (o.bins < 1 || o.bins > 100) throw InputError("--bins must lie between 1 and 100");
  if (o.grid < 0 || o.grid > 1000000) throw InputError("--grid must lie between 1 and 1000000");
  for (const auto &[u, v] : o.copulaAt)
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
      throw InputError(fmt::format("copula point ({}, {}) lies outside [0, 1] x [0, 1]", u, v));
  if (o.bbFamily) {
    if (familyCode(*o.bbFamily) == 0)
      throw InputError(
          fmt::format("unknown BB family {}; the families are bb1, bb2, bb3, bb6 "
                      "and bb7 (or 1, 2, 3, 6, 7)",
                      quoteCell(*o.bbFamily)));
    if (!o.bbDelta || !o.bbTheta) throw InputError("--bb-family needs --bb-delta and --bb-theta");
    if (!std::isfinite(*o.bbDelta) || !std::isfinite(*o.bbTheta))
      throw InputError("--bb-delta and --bb-theta must be finite");
    if (o.bbTargets.empty()) throw InputError("--bb-family needs at least one --bb-target");
    for (double t : o.bbTargets)
      if (!std::isfinite(t)) throw InputError(fmt::format("BB target {} is not finite", t));
    if (!(o.bbTolStep > 0) || !(o.bbTolResid > 0))
      throw InputError("the BB tolerances must be positive numbers");
    // The library adds to the limit internally; keep well inside 32 bits.
    if (o.bbMaxIter < 0 || o.bbMaxIter > 1000000000)
      throw InputError("--bb-max-iter must lie between 0 and 1000000000");
  } else if (o.bbDelta || o.bbTheta || !o.bbTargets.empty()) {
    throw InputError("the BB parameters need --bb-family");
  }
}

Report analyse(const Options &options, const Progress &progress) {
  Report rep;
  Table table = openTable(options.file, options.input);
  rep.data.source = table.source;
  rep.data.notes = table.notes;
  rep.data.bundled = options.file.empty();

  const std::size_t c1 = resolveColumn(table, options.first, "the first column of the analysis");
  const std::size_t c2 = resolveColumn(table, options.second, "the second column of the analysis");
  const std::size_t cr =
      options.response ? resolveColumn(table, *options.response, "the response") : c2;
  std::vector<std::size_t> cp;
  for (const std::string &p : options.predictors)
    cp.push_back(resolveColumn(table, p, "a predictor"));
  if (cp.empty()) cp.push_back(c1);

  std::vector<std::size_t> wanted = {c1, c2, cr};
  wanted.insert(wanted.end(), cp.begin(), cp.end());
  NumericColumns nc = numericColumns(table, wanted, options.dropIncomplete);
  const std::size_t n = nc.rows;
  rep.data.firstName = table.names[c1];
  rep.data.secondName = table.names[c2];
  rep.data.n = n;
  rep.data.dropped = nc.dropped;
  rep.data.firstDroppedLine = nc.firstDroppedLine;
  if (n < 2) {
    const std::string kept = nc.dropped > 0 ? fmt::format(" after {} incomplete row{} left out",
                                                          nc.dropped, nc.dropped == 1 ? "" : "s")
                                            : std::string();
    throw InputError(fmt::format("{}: too few rows: {} data row{}{}; the analysis needs at least 2",
                                 table.source, n, n == 1 ? "" : "s", kept));
  }
  if (n > kMaxRows)
    throw InputError(table.source + ": too many rows for the libraries' 32-bit sizes");

  rep.first = std::move(nc.values[0]);
  rep.second = std::move(nc.values[1]);
  const std::vector<double> &x = rep.first;
  const std::vector<double> &y = rep.second;
  const RankedSample ranked = rankPairs(x, y);
  const LibraryLines lines = options.libraryLines;

  // Rank measures, and how many pairs are tied, so that the reader can see how much the
  // library's scoring of ties weighs.
  {
    const auto tiedIn = [](std::vector<std::pair<double, double>> v, bool both) {
      if (!both)
        for (auto &p : v) p.second = 0;
      std::sort(v.begin(), v.end());
      std::uint64_t tied = 0, run = 1;
      for (std::size_t i = 1; i <= v.size(); ++i) {
        if (i < v.size() && v[i] == v[i - 1]) {
          ++run;
          continue;
        }
        tied += run * (run - 1) / 2;
        run = 1;
      }
      return tied;
    };
    std::vector<std::pair<double, double>> xy(n), yx(n);
    for (std::size_t i = 0; i < n; ++i) {
      xy[i] = {x[i], y[i]};
      yx[i] = {y[i], x[i]};
    }
    rep.ranks.pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
    rep.ranks.tiedPairs = tiedIn(xy, false) + tiedIn(yx, false) - tiedIn(xy, true);
  }
  if (n <= kRhoMaxN)
    rep.ranks.rho = libRho(ranked.ranks, lines);
  else
    rep.ranks.rhoSkipped = fmt::format(
        "not computed: n = {} is above {} (its cost grows as n squared)",
        n, kRhoMaxN);
  rep.ranks.tau = libTau(ranked.ranks, lines);

  // The empirical copula at the nodes of a coarse k-by-k grid. C(p/k, q/k) counts the points
  // whose first rank (1-based) is at most floor(p n / k) and whose second is at most
  // floor(q n / k). Rank r (0-based) falls in class c when floor(c n / k) <= r < floor((c+1)
  // n / k); the library's cumulative sum of the k-by-k class counts then gives n C exactly,
  // without the n-by-n matrix of the whole permutation.
  const auto copulaGrid = [&](int k) {
    std::vector<std::int64_t> bound(static_cast<std::size_t>(k));
    for (int p = 1; p <= k; ++p)
      bound[static_cast<std::size_t>(p - 1)] =
          static_cast<std::int64_t>(p) * static_cast<std::int64_t>(n) / k;
    const auto cls = [&](std::int64_t r) {
      return static_cast<std::size_t>(std::upper_bound(bound.begin(), bound.end(), r) -
                                      bound.begin());
    };
    const auto ku = static_cast<std::size_t>(k);
    std::vector<std::int32_t> cells(ku * ku, 0);
    for (std::size_t i = 0; i < n; ++i)
      ++cells[cls(static_cast<std::int64_t>(i)) + ku * cls(ranked.ranks[i])];
    const std::vector<std::int32_t> cum = libEmpircop(cells, k, lines);
    CopulaSection s;
    s.k = k;
    s.grid.resize(cum.size());
    for (std::size_t e = 0; e < cum.size(); ++e)
      s.grid[e] = static_cast<double>(cum[e]) / static_cast<double>(n);
    return s;
  };
  rep.copula = copulaGrid(options.copulaGrid);
  rep.heatMap = copulaGrid(static_cast<int>(std::min<std::size_t>(n, 50)));

  std::vector<std::pair<double, double>> at = options.copulaAt;
  if (at.empty()) at = {{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}};
  std::vector<double> u, v;
  for (const auto &[a, b] : at) {
    u.push_back(a);
    v.push_back(b);
  }
  const std::vector<double> cop = libInterpcop(ranked.ranks, u, v, lines);
  for (std::size_t i = 0; i < at.size(); ++i) rep.copula.points.push_back({u[i], v[i], cop[i]});

  // Histogram, its margins and the two largest second values per bin of the first.
  HistogramSection &hs = rep.histogram;
  hs.k = options.bins;
  histogramEdges(x, hs.k, hs.edgesX, hs.topX, hs.shiftX);
  histogramEdges(y, hs.k, hs.edgesY, hs.topY, hs.shiftY);
  hs.counts = libJointDensity(x, y, hs.edgesX, hs.edgesY, hs.shiftX, hs.shiftY, lines);
  const auto margin = [&](const std::vector<double> &edges, double shift,
                          const std::vector<std::size_t> &order, const std::vector<double> &vals) {
    // cumulon counts the values at or below each bin's upper boundary, edge - shift computed
    // as the histogram computes it; successive differences are the points per bin.
    std::vector<double> bounds;
    for (std::size_t m = 1; m < edges.size(); ++m) bounds.push_back(edges[m] - shift);
    std::vector<double> sorted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = vals[order[i]];
    std::vector<std::int32_t> below = libCumulon(bounds, sorted, lines);
    below.push_back(static_cast<std::int32_t>(n));
    return below;  // below[m]: points in bins 0..m
  };
  const std::vector<std::int32_t> belowX = margin(hs.edgesX, hs.shiftX, ranked.byFirst, x);
  const std::vector<std::int32_t> belowY = margin(hs.edgesY, hs.shiftY, ranked.bySecond, y);
  for (int m = 0; m < hs.k; ++m) {
    const auto mu = static_cast<std::size_t>(m);
    hs.marginalX.push_back(belowX[mu] - (m == 0 ? 0 : belowX[mu - 1]));
    hs.marginalY.push_back(belowY[mu] - (m == 0 ? 0 : belowY[mu - 1]));
  }
  {
    // In first-rank order the points of bin m are the positions belowX[m-1] .. belowX[m]-1.
    // Non-empty bins are numbered 0, 1, ... as the groups of get2peaks (an empty bin would
    // shift the slots), and the values are second ranks, never below the library's start
    // values of -9999 and -999.
    std::vector<double> keys(n), vals(n);
    std::vector<int> binOfGroup;
    std::size_t pos = 0;
    for (int m = 0; m < hs.k; ++m) {
      const auto end = static_cast<std::size_t>(belowX[static_cast<std::size_t>(m)]);
      if (end <= pos) continue;
      for (; pos < end && pos < n; ++pos) {
        keys[pos] = static_cast<double>(binOfGroup.size());
        vals[pos] = static_cast<double>(ranked.ranks[pos]);
      }
      binOfGroup.push_back(m);
    }
    const Peaks peaks =
        libGet2peaks(keys, vals, static_cast<std::int32_t>(binOfGroup.size()), lines);
    hs.top1.assign(static_cast<std::size_t>(hs.k), std::nullopt);
    hs.top2.assign(static_cast<std::size_t>(hs.k), std::nullopt);
    hs.peaksGap = peaks.gap;
    const auto value = [&](double r) -> std::optional<double> {
      if (!(r >= 0 && r < static_cast<double>(n))) return std::nullopt;  // a start value
      return y[ranked.bySecond[static_cast<std::size_t>(r)]];
    };
    for (std::size_t g = 0; g < binOfGroup.size(); ++g) {
      const auto m = static_cast<std::size_t>(binOfGroup[g]);
      hs.top1[m] = value(peaks.top1[g]);
      hs.top2[m] = value(peaks.top2[g]);
    }
  }

  // Kernel regression: only with a bandwidth (the program searches for none); the bundled
  // data set comes with one.
  RegressionSection &reg = rep.regression;
  reg.response = table.names[cr];
  for (std::size_t c : cp) reg.predictors.push_back(table.names[c]);
  reg.kernelCode = kernelCode(options.kernel);
  reg.kernel = canonicalKernel(reg.kernelCode);
  std::optional<double> h = options.h;
  if (options.bandwidth) h = *options.bandwidth * *options.bandwidth;
  if (!h && rep.data.bundled && reg.predictors == std::vector<std::string>{"eruptions"})
    h = 0.3 * 0.3;  // eruption times in minutes: 0.3 is about a tenth of their range
  rep.responseValues = std::move(nc.values[2]);
  rep.predictor = nc.values[3];
  if (h) {
    reg.run = true;
    reg.h = *h;
    reg.bandwidth = options.bandwidth ? *options.bandwidth : std::sqrt(*h);
    std::vector<std::vector<double>> predictorCols(nc.values.begin() + 3, nc.values.end());
    runRegression(options, predictorCols, rep.responseValues, reg, progress);
  } else {
    reg.skipped =
        "not run: give a bandwidth with --bandwidth (or --h); the program does not "
        "search for one";
  }

  if (options.bbFamily) {
    BBSection &bb = rep.bb;
    bb.run = true;
    bb.code = familyCode(*options.bbFamily);
    bb.family = fmt::format("BB{}", bb.code);
    bb.delta = *options.bbDelta;
    bb.theta = *options.bbTheta;
    bb.tolStep = options.bbTolStep;
    bb.tolResid = options.bbTolResid;
    bb.maxIter = static_cast<std::int32_t>(options.bbMaxIter);
    bb.targets = options.bbTargets;
    const BBResult r = libInverseDerivPhiBB(bb.targets, bb.delta, bb.theta, bb.code, bb.tolStep,
                                            bb.tolResid, bb.maxIter, lines);
    bb.solutions = r.solution;
    bb.status = r.status;
  }
  return rep;
}

}  // namespace depreport
