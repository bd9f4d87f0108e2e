/*
 * Flattens a report into one CSV string, one value a line. A Writer holds the text: its
 * constructor fixes the number of coordinate columns and writes the header, row() appends a line
 * of that width, and take() hands the text over at the end. A report with the --all-pairs matrices
 * goes through allPairsCsv and skips the two-column sections; otherwise csvReport writes data,
 * ranks, Pearson, copula and histogram rows, then the regression or why it was skipped, then the
 * BB sections that ran. Absent numbers arrive as NaN or an empty optional and leave as empty
 * fields.
 */
#include <fmt/format.h>

#include <cmath>

#include "printable.h"
#include "report.h"

namespace depreport {

namespace {

// RFC 4180 quoting, only where a field needs it, of the field's printable form: a column
// name's control characters are escaped as in the text report, but for a line feed, which
// the quotes keep as it is.
std::string field(const std::string &text) {
  const std::string s = printable(text, true);
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    // A quote inside a quoted field is doubled: a"b,c goes out as "a""b,c".
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

// Shortest text that reads back to the same double; NaN as an empty field.
std::string number(double v) {
  // Only NaN is blanked: fmt writes an infinity as inf or -inf, so a reader of the value column
  // has to accept those words.
  return std::isnan(v) ? std::string() : fmt::format("{}", v);
}

// Collects the rows in one string. The width is set once and kept, since each line must have as
// many fields as the header.
class Writer {
 public:
  explicit Writer(std::size_t coords) : coords_(coords) {
    out_ = "section,name,i,j";
    for (std::size_t k = 1; k <= coords; ++k) out_ += fmt::format(",x{}", k);
    out_ += ",value,status\n";
  }
  // Section, name, value and status pass through field(); i and j are joined as they are, so
  // callers must give digits or an empty string.
  void row(const std::string &section, const std::string &name, const std::string &i,
           const std::string &j, const std::vector<double> &x, const std::string &value,
           const std::string &status = {}) {
    out_ += field(section) + "," + field(name) + "," + i + "," + j;
    // Fits x to the header's width: with three coordinate columns, {0.5} gives 0.5 and two empty
    // fields. Values past the width are not written, so the width must cover the longest x a
    // caller passes.
    for (std::size_t k = 0; k < coords_; ++k) out_ += "," + (k < x.size() ? number(x[k]) : "");
    out_ += "," + field(value) + "," + field(status) + "\n";
  }
  // Moves the text out, so this has to be the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  std::size_t coords_;
  std::string out_;
};

std::string idx(std::size_t i) {
  return fmt::format("{}", i);
}

// How a p-value was had: "two.sided, exact" or "less, asymptotic, continuity-corrected".
std::string exactWords(const cumulon_test_result &t, const TestChoice &c) {
  std::string s = fmt::format("{}, {}", alternativeName(c.alternative),
                              (t.flags & CUMULON_FLAG_EXACT) != 0 ? "exact" : "asymptotic");
  // The correction is named only when the p-value is asymptotic: with continuity asked for but an
  // exact p-value, the words are just "two.sided, exact".
  if (c.continuity && (t.flags & CUMULON_FLAG_EXACT) == 0) s += ", continuity-corrected";
  return s;
}

// The matrices of --all-pairs: the columns in data rows, each matrix's cells i, j (1-based).
std::string allPairsCsv(const Report &r) {
  const PairMatrix &m = *r.allPairs;
  const std::size_t k = m.size();
  // No row here fills a coordinate, but x1 and x2 stay in the header, so it equals that of a
  // two-column report with at most two predictors.
  Writer w(2);
  w.row("data", "source", "", "", {}, r.data.source);
  w.row("data", "n", "", "", {}, idx(r.data.n));
  for (std::size_t i = 0; i < r.data.notes.size(); ++i)
    w.row("data", "note", idx(i + 1), "", {}, r.data.notes[i]);
  for (std::size_t i = 0; i < k; ++i) w.row("data", "column", idx(i + 1), "", {}, m.names[i]);
  const std::string about =
      fmt::format("{}, exact {}{}", alternativeName(m.choice.alternative),
                  exactName(m.choice.exact), m.choice.continuity ? ", continuity-corrected" : "");
  // Cells are stored column-major and written in that order, j in the outer loop. With k = 3, the
  // cell labelled i = 1, j = 3 is element 0 + 3 * 2 = 6. Both (i, j) and (j, i) are written, and
  // the diagonal too.
  const auto matrix = [&](const char *name, const std::vector<double> &v, const std::string &s) {
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t i = 0; i < k; ++i)
        w.row("all_pairs", name, idx(i + 1), idx(j + 1), {}, number(v[i + k * j]), s);
  };
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t i = 0; i < k; ++i)
      w.row("all_pairs", "n", idx(i + 1), idx(j + 1), {}, fmt::format("{}", m.used[i + k * j]),
            m.completeRows ? "complete rows" : "pairwise complete rows");
  matrix("kendall_tau_b", m.tau, "");
  matrix("kendall_p_value", m.tauP, about);
  matrix("spearman_rho", m.rho, "");
  matrix("spearman_p_value", m.rhoP, about);
  matrix("pearson_r", m.r, "");
  // The exact and continuity choices are left out of the status here, unlike for the two rank
  // tests above.
  matrix("pearson_p_value", m.rP, fmt::format("{}", alternativeName(m.choice.alternative)));
  for (std::size_t i = 0; i < m.warnings.size(); ++i)
    w.row("all_pairs", "warning", idx(i + 1), "", {}, m.warnings[i]);
  return w.take();
}

}  // namespace

std::string csvReport(const Report &r) {
  if (r.allPairs) return allPairsCsv(r);
  const RegressionSection &g = r.regression;
  // At least two coordinates, because the copula and histogram rows need a pair; more only when a
  // regression ran on more predictors. Five predictors give x1 to x5, and the other sections then
  // leave x3 to x5 empty.
  Writer w(std::max<std::size_t>(2, g.run ? g.ndim : 1));
  w.row("data", "source", "", "", {}, r.data.source);
  w.row("data", "first", "", "", {}, r.data.firstName);
  w.row("data", "second", "", "", {}, r.data.secondName);
  w.row("data", "n", "", "", {}, idx(r.data.n));
  w.row("data", "dropped", "", "", {}, idx(r.data.dropped));
  for (std::size_t i = 0; i < r.data.notes.size(); ++i)
    w.row("data", "note", idx(i + 1), "", {}, r.data.notes[i]);
  const DependenceTests &t = r.tests;
  const std::string about = alternativeName(t.choice.alternative);
  w.row("ranks", "kendall_tau_b", "", "", {}, number(t.kendall.estimate), t.kendallMethod);
  w.row("ranks", "kendall_statistic", "", "", {}, number(t.kendall.statistic),
        t.kendall.statistic_kind == CUMULON_STATISTIC_T_KENDALL ? "T" : "z");
  w.row("ranks", "kendall_p_value", "", "", {}, number(t.kendall.p_value),
        exactWords(t.kendall, t.choice));
  w.row("ranks", "spearman_rho", "", "", {}, number(t.spearman.estimate), "host");
  w.row("ranks", "spearman_statistic", "", "", {}, number(t.spearman.statistic), "S");
  w.row("ranks", "spearman_p_value", "", "", {}, number(t.spearman.p_value),
        exactWords(t.spearman, t.choice));
  w.row("ranks", "n", "", "", {}, idx(t.n));
  w.row("ranks", "pairs", "", "", {}, fmt::format("{}", t.pairs));
  w.row("ranks", "tied_pairs", "", "", {}, fmt::format("{}", t.tiedPairs),
        "equal in either column");
  const char *library = "the library on the tie-broken permutation: a tied pair is discordant";
  // An absent library value still gets its row, with an empty value, so the set of names in this
  // section does not depend on the sample.
  w.row("ranks", "library_tau_EC", "", "", {}, t.libraryTauEC ? number(*t.libraryTauEC) : "",
        library);
  w.row("ranks", "library_rho_EC", "", "", {}, t.libraryRhoEC ? number(*t.libraryRhoEC) : "",
        library);
  for (std::size_t i = 0; i < t.warnings.size(); ++i)
    w.row("ranks", "warning", idx(i + 1), "", {}, t.warnings[i]);
  const cumulon_test_result &pr = t.pearson;
  w.row("pearson", "r", "", "", {}, number(pr.estimate));
  w.row("pearson", "t", "", "", {}, number(pr.statistic));
  w.row("pearson", "df", "", "", {}, number(pr.df));
  w.row("pearson", "p_value", "", "", {}, number(pr.p_value), about);
  const std::string level = fmt::format("the {} interval (Fisher's z)", t.choice.confLevel);
  w.row("pearson", "conf_low", "", "", {}, number(pr.conf_low), level);
  w.row("pearson", "conf_high", "", "", {}, number(pr.conf_high), level);

  // The nodes are 1/k, 2/k, ..., 1, without 0. With k = 4, p = 1 and q = 2 give the coordinates
  // 0.25 and 0.5 and read element 0 + 4 * 1 = 4: the first coordinate runs fastest in the grid.
  const auto k = static_cast<std::size_t>(r.copula.k);
  for (std::size_t q = 1; q <= k; ++q)
    for (std::size_t p = 1; p <= k; ++p)
      w.row("copula_grid", "C", idx(p), idx(q), {double(p) / double(k), double(q) / double(k)},
            number(r.copula.grid[(p - 1) + k * (q - 1)]));
  for (std::size_t i = 0; i < r.copula.points.size(); ++i) {
    const auto &pt = r.copula.points[i];
    w.row("copula_at", "C", idx(i + 1), "", {pt.u, pt.v}, number(pt.c));
  }

  const HistogramSection &h = r.histogram;
  const auto b = static_cast<std::size_t>(h.k);
  // The first column's bin runs fastest in the counts: with b = 10, x = 2 and y = 3 read element
  // 32 and are labelled i = 3, j = 4.
  for (std::size_t y = 0; y < b; ++y)
    for (std::size_t x = 0; x < b; ++x)
      w.row("histogram", "count", idx(x + 1), idx(y + 1), {h.edgesX[x], h.edgesY[y]},
            number(h.counts[x + b * y]));
  for (std::size_t m = 0; m < b; ++m)
    w.row("histogram_margin", r.data.firstName, idx(m + 1), "", {h.edgesX[m]},
          idx(static_cast<std::size_t>(h.marginalX[m])));
  // The second column's bins are numbered in j and their edges go in x2; the NaN leaves x1 empty.
  // This also tells the two margins apart when both columns have the same name.
  for (std::size_t m = 0; m < b; ++m)
    w.row("histogram_margin", r.data.secondName, "", idx(m + 1), {std::nan(""), h.edgesY[m]},
          idx(static_cast<std::size_t>(h.marginalY[m])));
  // A bin without a largest or second largest value keeps its row with an empty value, so both
  // names have b rows.
  for (std::size_t m = 0; m < b; ++m) {
    w.row("histogram_peaks", "largest", idx(m + 1), "", {h.edgesX[m]},
          h.top1[m] ? number(*h.top1[m]) : "");
    w.row("histogram_peaks", "second", idx(m + 1), "", {h.edgesX[m]},
          h.top2[m] ? number(*h.top2[m]) : "");
  }

  if (g.run) {
    // An empty scale means one bandwidth for the whole fit. Otherwise each predictor gets a row of
    // its own, with i its number and its name appended to the status.
    if (g.scale.empty())
      w.row("regression", "bandwidth", "", "", {}, number(g.bandwidth), g.bandwidthFrom);
    else
      for (std::size_t p = 0; p < g.ndim; ++p)
        w.row("regression", "bandwidth", idx(p + 1), "", {}, number(g.bandwidths[p]),
              g.bandwidthFrom + ": " + g.predictors[p]);
    w.row("regression", "h", "", "", {}, number(g.h));
    w.row("regression", "degree", "", "", {}, idx(static_cast<std::size_t>(g.degree)));
    const std::size_t npred = g.npred();
    std::vector<double> x(g.ndim);
    for (std::size_t j = 0; j < npred; ++j) {
      // Points are stored predictor by predictor: with 10 points, the second coordinate of the
      // third point is element 2 + 10 * 1 = 12. The vector x is reused, and each pass overwrites
      // all its entries.
      for (std::size_t d = 0; d < g.ndim; ++d) x[d] = g.points[j + npred * d];
      // An estimate is shown only for status ok; for the others the field stays empty whatever the
      // estimates array holds, and the status tells why.
      const bool ok = g.status[j] == RegressionSection::Status::ok;
      const bool zero = g.status[j] == RegressionSection::Status::zeroWeight;
      w.row("regression", g.response, idx(j + 1), "", x, ok ? number(g.estimates[j]) : "",
            zero ? fmt::format("{}: {}", regressionStatusWords(g.status[j]), g.zeroWeightReason)
                 : regressionStatusWords(g.status[j]));
    }
  } else {
    // A skipped regression leaves one row, so the reason is found where the estimates would have
    // been.
    w.row("regression", g.response, "", "", {}, "", g.skipped);
  }

  if (r.bb.run)
    for (std::size_t i = 0; i < r.bb.targets.size(); ++i)
      w.row("bb", r.bb.family, idx(i + 1), "", {r.bb.targets[i]}, number(r.bb.solutions[i]),
            fmt::format("{} {}", r.bb.status[i], bbStatusWords(r.bb.status[i])));

  // One number a row: the name is the JSON report's key, i the rank by AIC, the status the
  // family.
  if (r.bbFit.run) {
    // A run must have produced at least one fit, since front() is undefined on an empty vector.
    // The fits must already be in order, the best first, as nothing is sorted here.
    const BBFitSection &s = r.bbFit;
    w.row("bb_fit", "data_kendall_tau_b", "", "", {}, number(s.dataTau));
    w.row("bb_fit", "best", "", "", {}, s.fits.front().family);
    // The seed matters only when replicates were drawn, so both rows are left out without them.
    if (s.gofReplicates > 0) {
      w.row("bb_fit", "gof_replicates", "", "", {}, fmt::format("{}", s.gofReplicates));
      w.row("bb_fit", "seed", "", "", {}, fmt::format("{}", s.seed));
    }
    for (std::size_t i = 0; i < s.fits.size(); ++i) {
      const BBFitSection::Fit &f = s.fits[i];
      const cumulon_bb_fit_result &e = f.result;
      // The table holds doubles, so the boundary flag is turned into 1 or 0 to share the loop. A
      // standard error that is NaN comes out as an empty field.
      const std::pair<const char *, double> values[] = {
          {"delta", e.delta},
          {"theta", e.theta},
          {"se_delta", e.se_delta},
          {"se_theta", e.se_theta},
          {"covariance", e.covariance},
          {"loglik", e.loglik},
          {"aic", e.aic},
          {"tau", e.tau},
          {"lower_tail", e.lower},
          {"upper_tail", e.upper},
          {"at_boundary", e.at_boundary != 0 ? 1.0 : 0.0}};
      for (const auto &[name, v] : values)
        w.row("bb_fit", name, idx(i + 1), "", {}, number(v), f.family);
      // Only the p-value is tested before both are read, so a fit must carry the statistic
      // whenever it carries a p-value.
      if (f.pValue) {
        w.row("bb_fit", "gof_statistic", idx(i + 1), "", {}, number(*f.statistic), f.family);
        w.row("bb_fit", "gof_p_value", idx(i + 1), "", {}, number(*f.pValue), f.family);
      }
    }
  }
  return w.take();
}

}  // namespace depreport
