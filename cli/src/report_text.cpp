#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "printable.h"
#include "report.h"

namespace depreport {

namespace {

std::string num(double v) {
  if (std::isnan(v)) return "NaN";
  return fmt::format("{:.6g}", v);
}

std::string num6(double v) {
  if (std::isnan(v)) return "NaN";
  return fmt::format("{:.6f}", v);
}

// A p-value as people read it: small ones in exponent form, none as NaN.
std::string pValue(double p) {
  if (std::isnan(p)) return "NaN";
  return p < 1e-4 ? fmt::format("{:.3e}", p) : fmt::format("{:.4f}", p);
}

void appendRanks(std::string &out, const Report &r) {
  const RankSection &k = r.ranks;
  out += "Rank dependence (ties as R's cor() takes them: tau-b, mid-rank rho)\n";
  out += fmt::format("  {:<16}{:>10}  p = {:<10}  ({})\n", "Kendall's tau-b", num6(k.kendallTauB),
                     pValue(k.kendallPValue),
                     k.kendallMethod == "library" ? "the library's tau_EC with the tie counts"
                                                  : "counted by the host");
  out += fmt::format("  {:<16}{:>10}  p = {:<10}  ({})\n", "Spearman's rho", num6(k.spearmanRho),
                     pValue(k.spearmanPValue),
                     k.spearmanMethod == "library" ? "the library's rho_EC, no ties"
                                                   : "the host, from the mid-ranks");
  out += "  p-values: two-sided, under independence, as R's cor.test(exact = FALSE).\n";
  if (!k.warning.empty())
    out += fmt::format("  Warning: {}: the measures are not defined.\n", k.warning);
  out += fmt::format("  {} of the {} pairs are tied in {} or {}.\n", k.tiedPairs, k.pairs,
                     r.data.firstName, r.data.secondName);
  if (k.libraryTauEC || k.libraryRhoEC) {
    out +=
        "  The library's own values on the tie-broken rank permutation (each tied pair\n"
        "  counted discordant):";
    if (k.libraryTauEC) out += fmt::format(" tau_EC {}", num6(*k.libraryTauEC));
    if (k.libraryRhoEC) out += fmt::format(", rho_EC {}", num6(*k.libraryRhoEC));
    out += "\n";
  }
  out += "\n";
}

void appendCopula(std::string &out, const Report &r) {
  const CopulaSection &c = r.copula;
  const auto k = static_cast<std::size_t>(c.k);
  out += fmt::format("Empirical copula C(u, v) at the nodes of a {0} x {0} grid\n", c.k);
  out += fmt::format("  (u: rank of {} / n, v: rank of {} / n)\n", r.data.firstName,
                     r.data.secondName);
  out += "   v \\ u";
  for (std::size_t p = 1; p <= k; ++p) out += fmt::format(" {:>7.4g}", double(p) / double(k));
  out += "\n";
  for (std::size_t q = k; q >= 1; --q) {
    out += fmt::format("  {:>6.4g}", double(q) / double(k));
    for (std::size_t p = 1; p <= k; ++p)
      out += fmt::format(" {:>7.4f}", c.grid[(p - 1) + k * (q - 1)]);
    out += "\n";
  }
  out += "\nInterpolated copula (bilinear between the nodes of the n x n grid)\n";
  out += fmt::format("  {:>8} {:>8} {:>10}\n", "u", "v", "C(u, v)");
  for (const auto &p : c.points)
    out += fmt::format("  {:>8.4g} {:>8.4g} {:>10.6f}\n", p.u, p.v, p.c);
  out += "\n";
}

void appendHistogram(std::string &out, const Report &r) {
  const HistogramSection &h = r.histogram;
  const auto k = static_cast<std::size_t>(h.k);
  const double most = h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
  static const char kShades[] = " .:-=+*#%@";
  out +=
      fmt::format("2-D histogram: {0} x {0} bins (rows {1}, columns {2}; darker = more points)\n",
                  h.k, r.data.secondName, r.data.firstName);
  const auto upper = [&](const std::vector<double> &edges, double top, std::size_t m) {
    return m + 1 < edges.size() ? edges[m + 1] : std::max(top, edges[m]);
  };
  for (std::size_t b = k; b-- > 0;) {
    const bool last = b + 1 == k;
    out += fmt::format("  [{:>9.4g}, {:>9.4g}{} |", h.edgesY[b], upper(h.edgesY, h.topY, b),
                       last ? "]" : ")");
    for (std::size_t a = 0; a < k; ++a) {
      const double c = h.counts[a + k * b];
      std::size_t level = 0;
      if (c > 0)
        level = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(c / most * 9)));
      out.append(2, kShades[std::min<std::size_t>(level, 9)]);
    }
    out += fmt::format("| {:>5}\n", h.marginalY[b]);
  }
  out += fmt::format("  {:24}+{}+\n", "", std::string(2 * k, '-'));
  out += fmt::format("  {:>24} ", "points per column:");
  for (std::size_t a = 0; a < k; ++a) out += fmt::format("{} ", h.marginalX[a]);
  out += "\n";
  out += fmt::format("  bins of {}: lower edges", r.data.firstName);
  for (double e : h.edgesX) out += " " + num(e);
  out += fmt::format("; the last bin runs to {}\n", num(std::max(h.topX, h.edgesX.back())));
  out += fmt::format("  bins of {}: lower edges", r.data.secondName);
  for (double e : h.edgesY) out += " " + num(e);
  out += fmt::format("; the last bin runs to {}\n", num(std::max(h.topY, h.edgesY.back())));
  out +=
      "  Each bin holds its lower edge and the values up to its upper edge, the last one\n"
      "  its upper edge too.\n";
  out +=
      fmt::format("  Count of a cell, most points in a cell: {} ('{}'); a blank cell is empty.\n",
                  num(most), kShades[9]);
  out += fmt::format("\n  The two largest {} values in each bin of {}\n", r.data.secondName,
                     r.data.firstName);
  out += fmt::format("  {:>22} {:>6} {:>10} {:>10}\n", "bin", "points", "largest", "second");
  for (std::size_t a = 0; a < k; ++a) {
    const auto show = [](const std::optional<double> &v) { return v ? num(*v) : std::string("-"); };
    out += fmt::format("  [{:>9.4g}, {:>9.4g}{} {:>6} {:>10} {:>10}\n", h.edgesX[a],
                       upper(h.edgesX, h.topX, a), a + 1 == k ? "]" : ")", h.marginalX[a],
                       show(h.top1[a]), show(h.top2[a]));
  }
  out += "\n";
}

void appendRegression(std::string &out, const Report &r) {
  const RegressionSection &g = r.regression;
  std::string preds;
  for (const std::string &p : g.predictors) preds += (preds.empty() ? "" : ", ") + p;
  out += fmt::format("Kernel regression of {} on {}\n", g.response, preds);
  if (!g.run) {
    out += "  " + g.skipped + "\n\n";
    return;
  }
  const std::string from =
      g.cv ? fmt::format("chosen by leave-one-out cross-validation over {} candidates on {} rows{}",
                         g.cv->candidates, g.cv->rows,
                         g.cv->step > 1 ? fmt::format(" (every {}th)", g.cv->step) : "")
           : "given with " + g.bandwidthFrom;
  out += fmt::format(
      "  kernel {}, bandwidth {} (its {}, in the predictors' units;\n"
      "  h = {} on the library's squared-distance scale)\n"
      "  bandwidth {}\n",
      g.kernel, num(g.bandwidth), g.kernelCode == 7 ? "standard deviation" : "support radius",
      num(g.h), from);
  if (g.ndim > 1) out += "  The predictors enter on their own scales (Euclidean distance).\n";
  const std::size_t npred = g.npred();
  out += fmt::format("  {} prediction point{} from {}\n", npred, npred == 1 ? "" : "s",
                     g.pointsFrom == "grid" ? std::string("an even grid over the data")
                                            : "the file " + g.pointsFrom);
  out += " ";
  for (const std::string &p : g.predictors) out += fmt::format(" {:>12}", p);
  out += fmt::format(" {:>12}\n", g.response);
  std::size_t zero = 0;
  for (std::size_t j = 0; j < npred; ++j) {
    out += " ";
    for (std::size_t k = 0; k < g.ndim; ++k)
      out += fmt::format(" {:>12}", num(g.points[j + npred * k]));
    if (g.status[j] == RegressionSection::Status::ok)
      out += fmt::format(" {:>12}\n", num(g.estimates[j]));
    else
      out += fmt::format(" {:>12}  ({})\n", "-", regressionStatusWords(g.status[j]));
    if (g.status[j] == RegressionSection::Status::zeroWeight) ++zero;
  }
  if (zero > 0)
    out += fmt::format(
        "  {} point{} had a zero weight sum ({}); the library leaves no estimate there.\n", zero,
        zero == 1 ? "" : "s", g.zeroWeightReason);
  out += "\n";
}

void appendBB(std::string &out, const Report &r) {
  const BBSection &b = r.bb;
  if (!b.run) return;
  out += fmt::format("Inverse of the generator derivative of {} (delta {}, theta {})\n", b.family,
                     num(b.delta), num(b.theta));
  out += fmt::format(
      "  Newton's method; step tolerance {}, residual tolerance {}, at most {} "
      "passes;\n  each target starts from the solution of the one before.\n",
      num(b.tolStep), num(b.tolResid), b.maxIter);
  out += fmt::format("  {:>14} {:>14}  {}\n", "target", "t", "status");
  for (std::size_t i = 0; i < b.targets.size(); ++i)
    out += fmt::format("  {:>14} {:>14.10g}  {} {}\n", num(b.targets[i]), b.solutions[i],
                       b.status[i], bbStatusWords(b.status[i]));
  out += "\n";
}

}  // namespace

std::string textReport(const Report &r) {
  std::string out;
  out += fmt::format("Dependence report for {}\n", r.data.source);
  out += fmt::format("  n = {} observations of {} and {}\n", r.data.n, r.data.firstName,
                     r.data.secondName);
  if (r.data.dropped > 0)
    out += fmt::format("  {} incomplete row{} left out (the first on line {})\n", r.data.dropped,
                       r.data.dropped == 1 ? "" : "s", r.data.firstDroppedLine);
  for (const std::string &note : r.data.notes) out += fmt::format("  Note: {}\n", note);
  out += "\n";
  appendRanks(out, r);
  appendCopula(out, r);
  appendHistogram(out, r);
  appendRegression(out, r);
  appendBB(out, r);
  // Column and file names hold whatever the file held: nothing in them may reach the
  // terminal as a control character.
  return printable(out, true);
}

}  // namespace depreport
