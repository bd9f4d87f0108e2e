#include "analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "csv.h"
#include "host_rules.h"
#include "parallel.h"
#include "ranks.h"
#include "table.h"

namespace depreport {

namespace {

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
  for (int m = 0; m < k; ++m) {
    double e = a + (b - a) * m / k;
    // A column wider than the double range (or whose width times m is) overflows above
    // though the edge lies inside it: there the width is taken in halves, added twice. The
    // ordinary form stays wherever it is finite, so no ordinary edge changes a bit.
    if (!std::isfinite(e)) {
      const double half = (b / 2 - a / 2) / k * m;
      e = (a + half) + half;
    }
    edges[static_cast<std::size_t>(m)] = e;
  }
  edges[0] = a;
  // The library puts a value that equals a shifted edge into the bin below it. We want the
  // usual bins [edge, next edge), so every edge moves down by a few units in the last place
  // of the largest magnitude on the axis: below the edge itself, and above any value a CSV
  // file would hold short of it.
  const double magnitude = std::max(std::fabs(a), std::fabs(b));
  shift = std::ldexp(1.0, std::ilogb(magnitude) - 50);
}

void runRegression(const Options &options, const Columns &predictorCols,
                   const std::vector<double> &y, RegressionSection &reg, const Progress &progress) {
  const std::size_t n = y.size();
  const std::size_t d = predictorCols.size();
  reg.ndim = d;
  // The library takes x n-by-d, column-major (element (i, k) at i + n*k): one predictor's
  // column is that already; only two or more are copied side by side.
  std::vector<double> joined;
  if (d > 1) {
    joined.reserve(n * d);
    for (const std::vector<double> *col : predictorCols)
      joined.insert(joined.end(), col->begin(), col->end());
  }
  const std::vector<double> &x = d > 1 ? joined : *predictorCols[0];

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
      const std::vector<double> axis = axisGrid(*predictorCols[k], per);
      for (std::size_t j = 0; j < npred; ++j) reg.points[j + npred * k] = axis[(j / stride) % per];
      stride *= per;
    }
    reg.pointsFrom = "grid";
  }

  const KregProblem problem{
      x, y, d, reg.kernelCode, reg.h, reg.scale.empty() ? nullptr : &reg.scale, reg.degree};
  Estimates e =
      estimateAt(problem, reg.points, npred, options.threads, options.libraryLines, progress);
  reg.estimates = std::move(e.values);
  reg.status = std::move(e.status);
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
    case RegressionSection::Status::singular:
      return "singular local linear fit";
  }
  return "?";
}

namespace {

// A BB parameter against its family's range, the error naming the option.
void checkRange(const char *option, double v, const LowerBound &b, const FamilyRule &f) {
  if (!b.admits(v))
    throw InputError(fmt::format("{} {} is outside the range of {}: it must be {} {}", option, v,
                                 f.name, b.inclusive ? ">=" : ">", b.bound));
}

}  // namespace

void validateOptions(const Options &o) {
  const HostRules &rules = hostRules();
  if (!kernelCodeFor(o.kernel))
    throw InputError(
        fmt::format("unknown kernel {}; the kernels are {} (a prefix that names "
                    "one kernel will do)",
                    quoteCell(o.kernel), kernelNames()));
  if ((o.bandwidth || o.bandwidthCv || !o.bandwidths.empty()) && o.h)
    throw InputError("give --bandwidth or --h, not both");
  for (double b : o.bandwidths)
    if (!(std::isfinite(b) && b > 0 && std::isfinite(b * b) && b * b > 0))
      throw InputError(fmt::format(
          "each bandwidth of --bandwidth must be a positive finite number whose square is "
          "positive and finite, not {}",
          b));
  if (o.degree != 0 && o.degree != 1)
    throw InputError("--degree must be 0 (local constant) or 1 (local linear)");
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
  if (o.threads < 1 || o.threads > 1024) throw InputError("--threads must lie between 1 and 1024");
  if (!(o.tests.confLevel > 0 && o.tests.confLevel < 1))
    throw InputError(
        fmt::format("--conf-level must lie strictly between 0 and 1, not {}", o.tests.confLevel));
  for (const auto &[u, v] : o.copulaAt)
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
      throw InputError(fmt::format("copula point ({}, {}) lies outside [0, 1] x [0, 1]", u, v));
  if (o.bbFamily) {
    const FamilyRule *f = familyFor(*o.bbFamily);
    if (f == nullptr) {
      std::string names;
      for (const FamilyRule &g : rules.families) names += (names.empty() ? "" : ", ") + g.name;
      throw InputError(fmt::format("unknown BB family {}; the families are {} (or their codes)",
                                   quoteCell(*o.bbFamily), names));
    }
    if (!o.bbDelta || !o.bbTheta) throw InputError("--bb-family needs --bb-delta and --bb-theta");
    if (!std::isfinite(*o.bbDelta) || !std::isfinite(*o.bbTheta))
      throw InputError("--bb-delta and --bb-theta must be finite");
    checkRange("--bb-delta", *o.bbDelta, f->delta, *f);
    checkRange("--bb-theta", *o.bbTheta, f->theta, *f);
    if (o.bbTargets.empty()) throw InputError("--bb-family needs at least one --bb-target");
    for (double t : o.bbTargets)
      if (!std::isfinite(t)) throw InputError(fmt::format("BB target {} is not finite", t));
    if (!(std::isfinite(o.bbTolStep) && o.bbTolStep > 0))
      throw InputError("--bb-tol-step must be a positive finite number");
    if (!(std::isfinite(o.bbTolResid) && o.bbTolResid > 0))
      throw InputError("--bb-tol-resid must be a positive finite number");
    if (o.bbMaxIter < rules.maxIterMin || o.bbMaxIter > rules.maxIterMax)
      throw InputError(fmt::format("--bb-max-iter must lie between {} and {}", rules.maxIterMin,
                                   rules.maxIterMax));
  } else if (o.bbDelta || o.bbTheta || !o.bbTargets.empty()) {
    throw InputError("the BB parameters need --bb-family");
  }
  validateBBFitChoice(o.bbFit);
}

namespace {

// The names of the columns the analyses read, with the tie-broken rank permutation of the
// first two (the values are the report's).
struct Sample {
  std::string responseName;
  std::vector<std::string> predictorNames;
  RankedSample ranked;
};

Sample readSample(const Options &options, Report &rep) {
  Table table = openTable(options.file, options.input);
  rep.data.notes = table.notes;
  rep.data.source = table.source;
  rep.data.bundled = options.file.empty();

  const std::size_t c1 = resolveColumn(table, options.first, "the first column of the analysis");
  const std::size_t c2 = resolveColumn(table, options.second, "the second column of the analysis");
  const std::size_t cr =
      options.response ? resolveColumn(table, *options.response, "the response") : c2;
  std::vector<std::size_t> cp;
  for (const std::string &p : options.predictors)
    cp.push_back(resolveColumn(table, p, "a predictor"));
  if (cp.empty()) cp.push_back(c1);

  // Each distinct column is read once; the roles point into the columns read.
  std::vector<std::size_t> wanted;
  const auto at = [&](std::size_t c) {
    const auto found = std::find(wanted.begin(), wanted.end(), c);
    if (found != wanted.end()) return static_cast<std::size_t>(found - wanted.begin());
    wanted.push_back(c);
    return wanted.size() - 1;
  };
  rep.firstAt = at(c1);
  rep.secondAt = at(c2);
  rep.responseAt = at(cr);
  for (std::size_t c : cp) rep.predictorsAt.push_back(at(c));
  NumericColumns nc = numericColumns(table, wanted, options.dropIncomplete);
  const std::size_t n = nc.rows;
  rep.data.firstName = table.name(c1);
  rep.data.secondName = table.name(c2);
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

  Sample s;
  s.responseName = table.name(cr);
  for (std::size_t c : cp) s.predictorNames.push_back(table.name(c));
  rep.columns = std::move(nc.values);
  s.ranked = rankPairs(rep.first(), rep.second(), options.threads);
  return s;
}

// The empirical copula of the data's distribution functions (tied values share their largest
// rank, as ecdf() gives them) at the nodes of a k-by-k grid.
CopulaSection copulaGrid(const Report &rep, int k, LibraryLines lines) {
  CopulaSection s;
  s.k = k;
  s.grid = libEmpiricalCopulaGrid(rep.first(), rep.second(), k, lines);
  return s;
}

// The same copula interpolated between the nodes of the n-by-n grid, at the user's points or
// at five points of the unit square.
std::vector<CopulaSection::Point> copulaPoints(const Options &options, const Report &rep,
                                               LibraryLines lines) {
  std::vector<std::pair<double, double>> at = options.copulaAt;
  if (at.empty()) at = {{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}};
  std::vector<double> u, v;
  for (const auto &[a, b] : at) {
    u.push_back(a);
    v.push_back(b);
  }
  const std::vector<double> cop =
      libEmpiricalCopulaBilinear(rep.first(), rep.second(), u, v, lines);
  std::vector<CopulaSection::Point> points;
  for (std::size_t i = 0; i < at.size(); ++i) points.push_back({u[i], v[i], cop[i]});
  return points;
}

// Points per bin of one axis: cumulon counts the values at or below each bin's upper
// boundary, edge - shift computed as the histogram computes it; below[m] is the number of
// points in bins 0..m.
std::vector<std::int32_t> pointsBelow(const std::vector<double> &edges, double shift,
                                      const std::vector<std::uint32_t> &order,
                                      const std::vector<double> &vals, LibraryLines lines) {
  std::vector<double> bounds;
  for (std::size_t m = 1; m < edges.size(); ++m) bounds.push_back(edges[m] - shift);
  std::vector<double> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = vals[order[i]];
  std::vector<std::int32_t> below = libCumulon(bounds, sorted, lines);
  below.push_back(static_cast<std::int32_t>(vals.size()));
  return below;
}

// The two largest second values in each bin of the first. In first-rank order the points of
// bin m are the positions belowX[m-1] .. belowX[m]-1. Non-empty bins are numbered 0, 1, ...
// as the groups of get2peaks (an empty bin would shift the slots), and the values are second
// ranks, never below the library's start values of -9999 and -999.
void binPeaks(const Report &rep, const RankedSample &ranked,
              const std::vector<std::int32_t> &belowX, HistogramSection &hs, LibraryLines lines) {
  const std::size_t n = ranked.ranks.size();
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
  const Peaks peaks = libGet2peaks(keys, vals, static_cast<std::int32_t>(binOfGroup.size()), lines);
  hs.top1.assign(static_cast<std::size_t>(hs.k), std::nullopt);
  hs.top2.assign(static_cast<std::size_t>(hs.k), std::nullopt);
  hs.peaksGap = peaks.gap;
  const auto value = [&](double r) -> std::optional<double> {
    if (!(r >= 0 && r < static_cast<double>(n))) return std::nullopt;  // a start value
    return rep.second()[ranked.bySecond[static_cast<std::size_t>(r)]];
  };
  for (std::size_t g = 0; g < binOfGroup.size(); ++g) {
    const auto m = static_cast<std::size_t>(binOfGroup[g]);
    hs.top1[m] = value(peaks.top1[g]);
    hs.top2[m] = value(peaks.top2[g]);
  }
}

// The histogram's counts over partitions of the sample, one call and one matrix each, added
// in partition order: whole numbers below 2^53, so the sums are exact and the counts do not
// depend on the partitions. A partition holds at least kMinPartition points.
constexpr std::size_t kMinPartition = 4096;

std::vector<double> binCounts(const Options &options, const Report &rep, const HistogramSection &hs,
                              LibraryLines lines) {
  const std::size_t n = rep.first().size(), cells = hs.edgesX.size() * hs.edgesX.size();
  const std::size_t parts =
      std::clamp<std::size_t>((n + kMinPartition - 1) / kMinPartition, 1, options.threads);
  std::vector<std::vector<double>> counts(parts, std::vector<double>(cells, 0.0));
  const LibraryStreams guard(lines);
  runParts(parts, options.threads, [&](std::size_t part) {
    const Range r = partRange(n, parts, part);
    libJointDensity(rep.first().data() + r.begin, rep.second().data() + r.begin, r.end - r.begin,
                    hs.edgesX, hs.edgesY, hs.shiftX, hs.shiftY, counts[part].data(), lines);
  });
  for (std::size_t part = 1; part < parts; ++part)
    for (std::size_t c = 0; c < cells; ++c) counts[0][c] += counts[part][c];
  return std::move(counts[0]);
}

HistogramSection histogramSection(const Options &options, const Report &rep,
                                  const RankedSample &ranked, LibraryLines lines) {
  HistogramSection hs;
  hs.k = options.bins;
  histogramEdges(rep.first(), hs.k, hs.edgesX, hs.topX, hs.shiftX);
  histogramEdges(rep.second(), hs.k, hs.edgesY, hs.topY, hs.shiftY);
  hs.counts = binCounts(options, rep, hs, lines);
  const std::vector<std::int32_t> belowX =
      pointsBelow(hs.edgesX, hs.shiftX, ranked.byFirst, rep.first(), lines);
  const std::vector<std::int32_t> belowY =
      pointsBelow(hs.edgesY, hs.shiftY, ranked.bySecond, rep.second(), lines);
  for (int m = 0; m < hs.k; ++m) {
    const auto mu = static_cast<std::size_t>(m);
    hs.marginalX.push_back(belowX[mu] - (m == 0 ? 0 : belowX[mu - 1]));
    hs.marginalY.push_back(belowY[mu] - (m == 0 ? 0 : belowY[mu - 1]));
  }
  binPeaks(rep, ranked, belowX, hs, lines);
  return hs;
}

RegressionSection regressionSection(const Options &options, const Report &rep, const Sample &sample,
                                    const Progress &progress) {
  RegressionSection reg;
  Columns predictors;
  for (std::size_t k = 0; k < rep.predictorsAt.size(); ++k) predictors.push_back(&rep.predictor(k));
  reg.response = sample.responseName;
  reg.predictors = sample.predictorNames;
  reg.kernelCode = *kernelCodeFor(options.kernel);
  const KernelRule &kernel = kernelRule(reg.kernelCode);
  reg.kernel = kernel.name;
  reg.zeroWeightReason =
      kernel.compact ? hostRules().zeroWeightCompact : hostRules().zeroWeightGaussian;
  const std::size_t d = predictors.size();
  reg.degree = options.degree;
  if (options.bandwidth) {
    reg.bandwidth = *options.bandwidth;
    reg.h = reg.bandwidth * reg.bandwidth;
    reg.bandwidthFrom = "--bandwidth";
  } else if (!options.bandwidths.empty()) {
    if (options.bandwidths.size() != d)
      throw InputError(fmt::format("--bandwidth gives {} bandwidths for {} predictor{}",
                                   options.bandwidths.size(), d, d == 1 ? "" : "s"));
    // Each column divided by its own bandwidth, kreg's h = 1 on them.
    reg.scale = options.bandwidths;
    reg.bandwidths = options.bandwidths;
    reg.bandwidth = std::numeric_limits<double>::quiet_NaN();
    reg.h = 1;
    reg.bandwidthFrom = "--bandwidth";
  } else if (options.h) {
    reg.h = *options.h;
    reg.bandwidth = std::sqrt(reg.h);
    reg.bandwidthFrom = "--h";
  } else {
    try {
      reg.cv = crossValidatedBandwidth(predictors, rep.responseValues(), reg.kernelCode, reg.degree,
                                       options.threads);
    } catch (const InputError &e) {
      if (options.bandwidthCv) throw;  // asked for: an error; by default: no regression
      reg.skipped = fmt::format("not run: {}", e.what());
      return reg;
    }
    reg.h = reg.cv->bandwidth * reg.cv->bandwidth;
    reg.scale = reg.cv->scale;
    // Several predictors: one factor on each one's standard deviation, so each has its own.
    reg.bandwidth = d == 1 ? reg.cv->bandwidth : std::numeric_limits<double>::quiet_NaN();
    for (double s : reg.scale) reg.bandwidths.push_back(reg.cv->bandwidth * s);
    reg.bandwidthFrom = "cross-validation";
  }
  if (reg.bandwidths.empty()) reg.bandwidths.assign(d, reg.bandwidth);
  reg.run = true;
  runRegression(options, predictors, rep.responseValues(), reg, progress);
  return reg;
}

BBSection bbSection(const Options &options, LibraryLines lines) {
  BBSection bb;
  if (!options.bbFamily) return bb;
  bb.run = true;
  const FamilyRule &family = *familyFor(*options.bbFamily);
  bb.code = family.code;
  bb.family = family.name;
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
  return bb;
}

// The matrices of every pair of numeric columns. A missing value is never an error here:
// each pair takes the rows complete in its two columns (--drop-incomplete: the rows complete
// in every numeric column), as R's cor(use = "pairwise.complete.obs" / "complete.obs").
Report analyseAllPairs(const Options &options) {
  Report rep;
  Table table = openTable(options.file, options.input);
  rep.data.notes = table.notes;
  rep.data.source = table.source;
  rep.data.bundled = options.file.empty();
  EveryNumericColumn every = everyNumericColumn(table);
  const std::size_t n = every.rows;
  rep.data.n = n;
  for (const std::string &why : every.leftOut)
    rep.data.notes.push_back(fmt::format("column {} is left out", why));
  if (every.columns.size() < 2)
    throw InputError(fmt::format("{}: --all-pairs needs two numeric columns, the file has {}",
                                 table.source, every.columns.size()));
  if (n < 2)
    throw InputError(fmt::format("{}: too few rows: {} data row{}; the analysis needs at least 2",
                                 table.source, n, n == 1 ? "" : "s"));
  if (n > kMaxRows)
    throw InputError(table.source + ": too many rows for the libraries' 32-bit sizes");
  std::vector<std::string> names;
  for (std::size_t c : every.columns) names.push_back(table.name(c));
  rep.allPairs = pairMatrix(every.values, std::move(names), options.tests, options.dropIncomplete,
                            options.threads, options.libraryLines);
  return rep;
}

}  // namespace

Report analyse(const Options &options, const Progress &progress) {
  prepareThreads();  // before the rank layout's, the host core's and our own threads start
  if (options.allPairs) return analyseAllPairs(options);
  Report rep;
  Sample sample = readSample(options, rep);
  const LibraryLines lines = options.libraryLines;
  rep.tests = dependenceTests(rep.first(), rep.second(), sample.ranked, options.tests,
                              options.threads, lines);
  rep.copula = copulaGrid(rep, options.copulaGrid, lines);
  rep.copula.points = copulaPoints(options, rep, lines);
  rep.heatMap = copulaGrid(rep, static_cast<int>(std::min<std::size_t>(rep.data.n, 50)), lines);
  rep.histogram = histogramSection(options, rep, sample.ranked, lines);
  sample.ranked = RankedSample();  // the regression's library calls need the room
  rep.regression = regressionSection(options, rep, sample, progress);
  rep.bb = bbSection(options, lines);
  rep.bbFit = bbFitSection(options.bbFit, rep.first(), rep.second(), rep.data.firstName,
                           rep.data.secondName, rep.tests.kendall.estimate, rep.heatMap.k,
                           options.threads);
  return rep;
}

}  // namespace depreport
