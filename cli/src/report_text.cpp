/*
 * Formats the results held in a Report as one plain-text string. textReport() takes one of two
 * paths: with allPairs set it prints only the correlation matrices, otherwise it runs the append
 * functions in turn on the same string. The two BB sections add nothing unless their run flag is
 * set, while a regression that was not run still prints its heading and the reason. Names pass
 * through shown() where they are inserted, because the last pass of printable() over the whole
 * text keeps line feeds and could not tell one inside a name from the report's own.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "host_rules.h"
#include "printable.h"
#include "report.h"

namespace depreport {

namespace {

// A name from the user's file on one line of the report: a line feed in it is escaped, like
// every other control character (the whole report keeps its own line feeds).
std::string shown(const std::string &name) {
  return printable(name);
}

// Six significant digits, for values of unknown size: 1234567 gives 1.23457e+06 and 0.25 gives
// 0.25. NaN is caught first because fmt would write it as "nan".
std::string num(double v) {
  if (std::isnan(v)) return "NaN";
  return fmt::format("{:.6g}", v);
}

// Six fixed decimals, for estimates that stand under each other in a column: 0.5 gives 0.500000.
std::string num6(double v) {
  if (std::isnan(v)) return "NaN";
  return fmt::format("{:.6f}", v);
}

// A p-value as people read it: small ones in exponent form, none as NaN.
std::string pValue(double p) {
  // The test comes before the comparison below: NaN < 1e-4 is false, so a NaN would otherwise go
  // to the fixed format and print as "nan".
  if (std::isnan(p)) return "NaN";
  // Four decimals would show anything below 0.00005 as 0.0000, so 0.00003 is written 3.000e-05,
  // while 0.0321 stays 0.0321. The limit 1e-4 itself still takes the fixed form.
  return p < 1e-4 ? fmt::format("{:.3e}", p) : fmt::format("{:.4f}", p);
}

// How a p-value was had, as cor.test()'s method line says it.
std::string pValueHow(const cumulon_test_result &t, const TestChoice &c) {
  // The flag in the result decides, not the user's choice, and it wins over the continuity
  // setting: an exact p-value is never labelled as continuity-corrected.
  if ((t.flags & CUMULON_FLAG_EXACT) != 0) return "exact";
  return c.continuity ? "asymptotic, continuity-corrected" : "asymptotic";
}

// The rules file's words for an alternative (ranks.alternatives, cli_report).
std::string alternativeWords(std::int32_t alternative) {
  for (const RankChoice &a : hostRules().alternatives)
    if (a.code == alternative) return a.report;
  // A code that the rules do not list still gives a printable report.
  return "?";
}

// Writes the Kendall, Spearman and Pearson rows with the same column widths, then the interval,
// the settings, the warnings and the tie count that help in reading them. The estimates of the
// tests come first; the library's own tau_EC and rho_EC, which treat ties differently, are kept
// apart at the end.
void appendRanks(std::string &out, const Report &r) {
  const DependenceTests &t = r.tests;
  const TestChoice &c = t.choice;
  out += "Correlation tests (as R's cor.test(); ties as cor() takes them: tau-b, mid-rank rho)\n";
  // The statistic's value is read only when the result says it has one; a kind of NONE gives an
  // empty string.
  const auto stat = [](const cumulon_test_result &res, const char *name) {
    return res.statistic_kind == CUMULON_STATISTIC_NONE
               ? std::string()
               : fmt::format("{} = {}", name, num(res.statistic));
  };
  out += fmt::format(
      "  {:<16}{:>10}  p = {:<10}  ({}; {}, S from {})\n", "Kendall's tau-b",
      num6(t.kendall.estimate), pValue(t.kendall.p_value),
      stat(t.kendall, t.kendall.statistic_kind == CUMULON_STATISTIC_T_KENDALL ? "T" : "z"),
      pValueHow(t.kendall, c),
      t.kendallMethod == "library" ? "the library's tau_EC with the tie counts"
                                   : "the host's count");
  out += fmt::format("  {:<16}{:>10}  p = {:<10}  ({}; {})\n", "Spearman's rho",
                     num6(t.spearman.estimate), pValue(t.spearman.p_value), stat(t.spearman, "S"),
                     pValueHow(t.spearman, c));
  const cumulon_test_result &p = t.pearson;
  out += fmt::format("  {:<16}{:>10}  p = {:<10}  (t = {}, df = {})\n", "Pearson's r",
                     num6(p.estimate), pValue(p.p_value), num(p.statistic), num(p.df));
  // Only when both ends are NaN is the interval reported as missing. With a single NaN end the
  // other branch runs, and num6() prints that end as NaN. confLevel is a fraction, so 0.95 becomes
  // "95% interval".
  if (std::isnan(p.conf_low) && std::isnan(p.conf_high))
    out += fmt::format("  {:<16}none: it needs at least 4 observations\n",
                       fmt::format("{:g}% interval", 100 * c.confLevel));
  else
    out += fmt::format("  {:<16}[{}, {}] (Fisher's z)\n",
                       fmt::format("{:g}% interval", 100 * c.confLevel), num6(p.conf_low),
                       num6(p.conf_high));
  out += fmt::format("  p-values: {}, under independence (exact: {}).\n",
                     alternativeWords(c.alternative), exactName(c.exact));
  for (const std::string &w : t.warnings) out += fmt::format("  Warning: {}.\n", w);
  out += fmt::format("  {} of the {} pairs are tied in {} or {}.\n", t.tiedPairs, t.pairs,
                     shown(r.data.firstName), shown(r.data.secondName));
  out +=
      "  The library's own values on the tie-broken rank permutation (each tied pair\n"
      "  counted discordant):";
  // Both values are optional and are dereferenced only after the check, so an absent one reads
  // "not computed" and not as a number.
  out += fmt::format(" tau_EC {}", t.libraryTauEC ? num6(*t.libraryTauEC) : "not computed");
  out += fmt::format(", rho_EC {}\n", t.libraryRhoEC ? num6(*t.libraryRhoEC) : "not computed");
  out += "\n";
}

// Prints the k x k grid as a table and then the interpolated points. The grid is stored with u
// running fastest: node (p, q), counted from 1, lies at (p - 1) + k * (q - 1). For k = 4 the node
// u = 2/4, v = 3/4 is element 1 + 4 * 2 = 9. The nodes on u = 0 and v = 0 are not in the grid.
void appendCopula(std::string &out, const Report &r) {
  const CopulaSection &c = r.copula;
  const auto k = static_cast<std::size_t>(c.k);
  out += fmt::format("Empirical copula C(u, v) at the nodes of a {0} x {0} grid\n", c.k);
  out += fmt::format("  (u: ecdf of {}, v: ecdf of {}; tied values share their largest rank)\n",
                     shown(r.data.firstName), shown(r.data.secondName));
  // Eight characters, the same as the two spaces and six-wide v that open each row below, so the u
  // values stand over their columns.
  out += "   v \\ u";
  for (std::size_t p = 1; p <= k; ++p) out += fmt::format(" {:>7.4g}", double(p) / double(k));
  out += "\n";
  // Rows go from v = 1 down to v = 1/k, so v grows upwards as on a plot. The unsigned q ends the
  // loop on reaching 0 and never wraps.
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

// Draws the counts as shaded text, then lists the bin edges and the two largest second-variable
// values in each bin of the first. The edge vectors hold lower edges only, so the end of the last
// bin comes from topX or topY. Counts are stored with the first variable's bin running fastest, as
// a + k * b.
void appendHistogram(std::string &out, const Report &r) {
  const HistogramSection &h = r.histogram;
  const auto k = static_cast<std::size_t>(h.k);
  // max_element() on an empty range returns the end iterator, which must not be dereferenced,
  // hence the 0.
  const double most = h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
  static const char kShades[] = " .:-=+*#%@";
  out +=
      fmt::format("2-D histogram: {0} x {0} bins (rows {1}, columns {2}; darker = more points)\n",
                  h.k, shown(r.data.secondName), shown(r.data.firstName));
  // The upper edge of bin m is the lower edge of the next one. The last bin has no next, so it
  // runs to top, but never below its own lower edge. With edges 0, 1, 2 and top 3, bin 0 ends at 1
  // and bin 2 at 3; with top 1.5, bin 2 would end at 2.
  const auto upper = [&](const std::vector<double> &edges, double top, std::size_t m) {
    return m + 1 < edges.size() ? edges[m + 1] : std::max(top, edges[m]);
  };
  // Counts down from k - 1 to 0, so the highest values of the second variable come first. The
  // decrement sits in the test because an unsigned b >= 0 would always hold.
  for (std::size_t b = k; b-- > 0;) {
    // The last bin alone includes its upper edge, so it alone closes with a square bracket.
    const bool last = b + 1 == k;
    out += fmt::format("  [{:>9.4g}, {:>9.4g}{} |", h.edgesY[b], upper(h.edgesY, h.topY, b),
                       last ? "]" : ")");
    for (std::size_t a = 0; a < k; ++a) {
      const double c = h.counts[a + k * b];
      std::size_t level = 0;
      // Rounding up, with a floor of 1, keeps the blank for empty cells: a cell with one point
      // still shows when the fullest holds thousands. With most = 18, a count of 1 gives ceil(0.5)
      // = 1, '.', 7 gives ceil(3.5) = 4, '=', and 18 gives 9, '@'. A positive c also means most is
      // positive, so the division is never by zero.
      if (c > 0)
        level = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(c / most * 9)));
      // Each cell takes two characters, which is why the border below has 2 * k dashes. The bound
      // of 9 keeps the index on the last shade.
      out.append(2, kShades[std::min<std::size_t>(level, 9)]);
    }
    out += fmt::format("| {:>5}\n", h.marginalY[b]);
  }
  out += fmt::format("  {:24}+{}+\n", "", std::string(2 * k, '-'));
  out += fmt::format("  {:>24} ", "points per column:");
  // The totals follow one another with a single space and do not stand under their columns, since
  // a total may need more than a cell's two characters.
  for (std::size_t a = 0; a < k; ++a) out += fmt::format("{} ", h.marginalX[a]);
  out += "\n";
  out += fmt::format("  bins of {}: lower edges", shown(r.data.firstName));
  for (double e : h.edgesX) out += " " + num(e);
  // The same end that upper() gives the last bin, so the list agrees with the table. back() needs
  // at least one edge.
  out += fmt::format("; the last bin runs to {}\n", num(std::max(h.topX, h.edgesX.back())));
  out += fmt::format("  bins of {}: lower edges", shown(r.data.secondName));
  for (double e : h.edgesY) out += " " + num(e);
  out += fmt::format("; the last bin runs to {}\n", num(std::max(h.topY, h.edgesY.back())));
  out +=
      "  Each bin holds its lower edge and the values up to its upper edge, the last one\n"
      "  its upper edge too.\n";
  out +=
      fmt::format("  Count of a cell, most points in a cell: {} ('{}'); a blank cell is empty.\n",
                  num(most), kShades[9]);
  out += fmt::format("\n  The two largest {} values in each bin of {}\n", shown(r.data.secondName),
                     shown(r.data.firstName));
  out += fmt::format("  {:>22} {:>6} {:>10} {:>10}\n", "bin", "points", "largest", "second");
  for (std::size_t a = 0; a < k; ++a) {
    // A bin without a largest or second value shows "-", which cannot be mistaken for a number.
    const auto show = [](const std::optional<double> &v) { return v ? num(*v) : std::string("-"); };
    out += fmt::format("  [{:>9.4g}, {:>9.4g}{} {:>6} {:>10} {:>10}\n", h.edgesX[a],
                       upper(h.edgesX, h.topX, a), a + 1 == k ? "]" : ")", h.marginalX[a],
                       show(h.top1[a]), show(h.top2[a]));
  }
  out += "\n";
}

// Writes the fit's settings and then one row per prediction point. A regression that was not run
// ends after its reason, before any of the fields that describe a fit are read.
void appendRegression(std::string &out, const Report &r) {
  const RegressionSection &g = r.regression;
  std::string preds;
  for (const std::string &p : g.predictors) preds += (preds.empty() ? "" : ", ") + shown(p);
  out += fmt::format("Kernel regression of {} on {}\n", shown(g.response), preds);
  if (!g.run) {
    out += "  " + g.skipped + "\n\n";
    return;
  }
  // With cross-validation results present, the text names the fit, candidates and rows behind the
  // choice; without them it says where the given bandwidth came from.
  const std::string from =
      g.cv ? fmt::format(
                 "chosen by leave-one-out cross-validation of the {} fit over {} candidates on "
                 "{} rows{}",
                 g.degree == 1 ? "local linear" : "local constant", g.cv->candidates, g.cv->rows,
                 g.cv->subsample ? " (a systematic sample)" : "")
           : "given with " + g.bandwidthFrom;
  // The same number means different things by kernel: the radius beyond which a compact kernel
  // gives no weight, or the standard deviation of one without such a limit.
  const char *what = kernelRule(g.kernelCode).compact ? "support radius" : "standard deviation";
  const char *fit = g.degree == 1 ? "local linear" : "local constant (Nadaraya-Watson)";
  // An empty scale means one bandwidth shared by all predictors, with h as its counterpart on the
  // library's squared-distance scale. Otherwise each predictor has its own bandwidth in its own
  // units, and bandwidths must hold ndim values.
  if (g.scale.empty()) {
    out += fmt::format(
        "  {} fit, kernel {}, bandwidth {} (its {}, in the predictors' units;\n"
        "  h = {} on the library's squared-distance scale)\n"
        "  bandwidth {}\n",
        fit, g.kernel, num(g.bandwidth), what, num(g.h), from);
    if (g.ndim > 1) out += "  The predictors enter on their own scales (Euclidean distance).\n";
  } else {
    std::string each;
    for (std::size_t k = 0; k < g.ndim; ++k)
      each += fmt::format("{}{} {}", k ? ", " : "", shown(g.predictors[k]), num(g.bandwidths[k]));
    out += fmt::format(
        "  {} fit, kernel {}, a bandwidth per predictor (its {}, in its units):\n"
        "  {}\n"
        "  bandwidths {}{}\n",
        fit, g.kernel, what, each, from,
        g.cv ? fmt::format(", {} standard deviations each", num(g.cv->factor)) : "");
  }
  const std::size_t npred = g.npred();
  // "grid" is a marker for points the program laid out itself; any other value is printed as a
  // file name.
  out += fmt::format("  {} prediction point{} from {}\n", npred, npred == 1 ? "" : "s",
                     g.pointsFrom == "grid" ? std::string("an even grid over the data")
                                            : "the file " + g.pointsFrom);
  out += " ";
  for (const std::string &p : g.predictors) out += fmt::format(" {:>12}", shown(p));
  out += fmt::format(" {:>12}\n", shown(g.response));
  std::size_t zero = 0;
  // Points are stored predictor by predictor, so coordinate k of point j is at j + npred * k: with
  // 5 points, the second coordinate of the third point is element 2 + 5 * 1 = 7. The estimate is
  // printed only for status ok; any other status gives "-" and its reason.
  for (std::size_t j = 0; j < npred; ++j) {
    out += " ";
    for (std::size_t k = 0; k < g.ndim; ++k)
      out += fmt::format(" {:>12}", num(g.points[j + npred * k]));
    if (g.status[j] == RegressionSection::Status::ok)
      out += fmt::format(" {:>12}\n", num(g.estimates[j]));
    else
      out += fmt::format(" {:>12}  ({})\n", "-", regressionStatusWords(g.status[j]));
    // Only zero weight sums are counted for the closing note; points that failed for another
    // reason explain themselves in their own row.
    if (g.status[j] == RegressionSection::Status::zeroWeight) ++zero;
  }
  if (zero > 0)
    out += fmt::format(
        "  {} point{} had a zero weight sum ({}); the library leaves no estimate there.\n", zero,
        zero == 1 ? "" : "s", g.zeroWeightReason);
  out += "\n";
}

// Lists the solutions in the order of the targets, which must be kept because each solve starts
// from the one before. targets, solutions and status are parallel vectors, read at the same index.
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

// The fits of --bb-fit, best AIC first, with the bootstrap p-values of --gof.
void appendBBFit(std::string &out, const Report &r) {
  const BBFitSection &s = r.bbFit;
  if (!s.run) return;
  out += fmt::format(
      "BB copula fits (maximum pseudo-likelihood on the ranks, n = {}; by AIC, * the best)\n", s.n);
  out += fmt::format("  Kendall's tau-b of the data: {}\n", num6(s.dataTau));
  for (const std::string &w : s.warnings) out += fmt::format("  Warning: {}.\n", w);
  // This count also decides whether the table head below gets its S_n and p-value columns.
  if (s.gofReplicates > 0)
    out += fmt::format(
        "  Goodness of fit: Cramer-von Mises S_n, parametric bootstrap of {} replicates, "
        "seed {}\n",
        s.gofReplicates, s.seed);
  // Puts the standard error in brackets after the estimate, with two significant digits: 2.5 and
  // 0.1314 give "2.5 (0.13)". A NaN error keeps its place as "2.5 (NaN)".
  const auto withSe = [](double v, double se) {
    return fmt::format("{} ({})", num(v), std::isnan(se) ? "NaN" : fmt::format("{:.2g}", se));
  };
  out += fmt::format("    {:<6} {:>20} {:>20} {:>11} {:>11} {:>8} {:>7} {:>7}", "family",
                     "delta (se)", "theta (se)", "loglik", "AIC", "tau", "lower", "upper");
  out += s.gofReplicates > 0 ? fmt::format(" {:>10} {:>8}\n", "S_n", "p-value") : "\n";
  bool boundary = false;
  // Nothing is sorted here: the star goes to the first element, so fits must arrive with the best
  // AIC in front.
  for (std::size_t i = 0; i < s.fits.size(); ++i) {
    const BBFitSection::Fit &f = s.fits[i];
    const cumulon_bb_fit_result &e = f.result;
    // Remembers whether any row carries a " +", so that the footnote is printed only when there is
    // a mark to explain.
    boundary = boundary || e.at_boundary != 0;
    out += fmt::format("  {} {:<6} {:>20} {:>20} {:>11} {:>11} {:>8.4f} {:>7.4f} {:>7.4f}",
                       i == 0 ? '*' : ' ', f.family + (e.at_boundary != 0 ? " +" : ""),
                       withSe(e.delta, e.se_delta), withSe(e.theta, e.se_theta), num(e.loglik),
                       num(e.aic), e.tau, e.lower, e.upper);
    // The p-value alone is tested, yet both optionals are read: a fit with a p-value must have its
    // statistic too. A fit without one ends its row early.
    out += f.pValue ? fmt::format(" {:>10.4g} {:>8}\n", *f.statistic, pValue(*f.pValue)) : "\n";
  }
  if (boundary)
    out += "  + an estimate at the edge of its range: its standard errors do not hold\n";
  out += "\n";
}

// The matrices of --all-pairs, each a table with the columns' names around it.
std::string allPairsText(const Report &r) {
  // Dereferenced without a check, so the caller must make sure that allPairs is set, as
  // textReport() does.
  const PairMatrix &m = *r.allPairs;
  const std::size_t k = m.size();
  std::string out = fmt::format("Correlation matrices for {}\n", shown(r.data.source));
  out += fmt::format("  {} rows; {} numeric columns\n", r.data.n, k);
  for (const std::string &note : r.data.notes) out += fmt::format("  Note: {}\n", note);
  out += fmt::format("  Each pair uses the rows complete in {} (as R's cor(use = \"{}\")).\n",
                     m.completeRows ? "every numeric column" : "its two columns",
                     m.completeRows ? "complete.obs" : "pairwise.complete.obs");
  out += fmt::format("  p-values: {}, under independence (exact: {}{}).\n",
                     alternativeWords(m.choice.alternative), exactName(m.choice.exact),
                     m.choice.continuity ? "; continuity-corrected" : "");
  for (const std::string &w : m.warnings) out += fmt::format("  Warning: {}.\n", w);
  // Names are escaped before the width is measured, because an escaped character can take more
  // room than the original.
  std::vector<std::string> names;
  for (const std::string &name : m.names) names.push_back(shown(name));
  // Ten is the least width, and the longest name widens every column: six-decimal coefficients
  // such as -0.123456 take nine characters.
  std::size_t width = 10;
  for (const std::string &name : names) width = std::max(width, name.size());
  // Writes one k x k table, with the cell's text supplied by a callback, so all matrices share one
  // layout. The callback gets the flat index i + k * j for row i and column j: with k = 3, row 2
  // and column 1 it is 5.
  const auto table = [&](const std::string &title, const auto &cell) {
    out += "\n" + title + "\n  " + std::string(width, ' ');
    for (const std::string &name : names) out += fmt::format(" {:>{}}", name, width);
    out += "\n";
    for (std::size_t i = 0; i < k; ++i) {
      out += fmt::format("  {:<{}}", names[i], width);
      for (std::size_t j = 0; j < k; ++j) out += fmt::format(" {:>{}}", cell(i + k * j), width);
      out += "\n";
    }
  };
  table("Kendall's tau-b", [&](std::size_t e) { return num6(m.tau[e]); });
  table("Spearman's rho", [&](std::size_t e) { return num6(m.rho[e]); });
  table("Pearson's r", [&](std::size_t e) { return num6(m.r[e]); });
  table("p-values of Kendall's tau-b", [&](std::size_t e) { return pValue(m.tauP[e]); });
  table("p-values of Spearman's rho", [&](std::size_t e) { return pValue(m.rhoP[e]); });
  table("p-values of Pearson's r", [&](std::size_t e) { return pValue(m.rP[e]); });
  table("Rows used", [&](std::size_t e) { return fmt::format("{}", m.used[e]); });
  return out;
}

}  // namespace

// Returns the whole report without writing it anywhere. The pair matrices replace the two-column
// report and do not add to it, so with allPairs set none of the sections below are read.
std::string textReport(const Report &r) {
  if (r.allPairs) return printable(allPairsText(r), true);
  std::string out;
  out += fmt::format("Dependence report for {}\n", shown(r.data.source));
  out += fmt::format("  n = {} observations of {} and {}\n", r.data.n, shown(r.data.firstName),
                     shown(r.data.secondName));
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
  appendBBFit(out, r);
  // Column and file names hold whatever the file held: nothing in them may reach the
  // terminal as a control character.
  return printable(out, true);
}

}  // namespace depreport
