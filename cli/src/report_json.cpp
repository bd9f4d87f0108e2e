/*
 * Builds the report as a tree of JSON values and prints it in one go at the end, indented by two
 * spaces. Small helpers turn absent values (NaN, an empty optional, a null name, a test without a
 * statistic) into null, so that a key stays in place when its value is missing. A report with the
 * --all-pairs matrices goes through allPairsJson and has its own set of keys; otherwise jsonReport
 * fills the sections one after another. The ordered JSON type keeps keys as inserted, so the order
 * of the assignments is the order in the output.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "printable.h"
#include "report.h"

namespace depreport {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN: a value that is not a number is null.
Json number(double v) {
  // An infinity passes through as a number, but the library's dump writes non-finite numbers as
  // null, so it ends as null in the text too; the CSV report writes inf there.
  return std::isnan(v) ? Json(nullptr) : Json(v);
}
// Both an empty optional and one that holds NaN become null, so a reader cannot tell them apart.
Json optional(const std::optional<double> &v) {
  return v ? number(*v) : Json(nullptr);
}

// The schema of the JSON report: 3 since the copula is the data's own, ties at their largest
// rank (copula.kind); 2 brought the tests' options, Pearson's r, the matrices of --all-pairs
// and the keys present at every n (null where a value is absent).
constexpr int kSchema = 3;

// When the kind says there is no statistic, the number in the result is not used, whatever it is.
Json statistic(const cumulon_test_result &t) {
  return t.statistic_kind == CUMULON_STATISTIC_NONE ? Json(nullptr) : number(t.statistic);
}

// The result goes through name() before it enters the tree, which covers a null pointer.
const char *statisticName(const cumulon_test_result &t) {
  return cumulon_statistic_name(t.statistic_kind);
}

// Building a JSON string from a null pointer would be undefined behaviour, hence the test.
Json name(const char *s) {
  return s == nullptr ? Json(nullptr) : Json(s);
}

// Tells how this p-value was had, bit by bit from the flags; the "exact" key of the report is
// instead the choice the user made.
bool exact(const cumulon_test_result &t) {
  return (t.flags & CUMULON_FLAG_EXACT) != 0;
}

// A k-by-k column-major matrix as rows: m[i][j] the value of columns i and j.
template <typename T, typename F>
Json rows(const std::vector<T> &values, std::size_t k, F cell) {
  // The loop over i is outside although the storage runs down the columns, so the output is by
  // rows: with k = 2 the values a, b, c, d become [[a, c], [b, d]]. The cell function decides how
  // a value is written, as with NaN to null for doubles.
  Json m = Json::array();
  for (std::size_t i = 0; i < k; ++i) {
    Json row = Json::array();
    for (std::size_t j = 0; j < k; ++j) row.push_back(cell(values[i + k * j]));
    m.push_back(std::move(row));
  }
  return m;
}

std::string allPairsJson(const Report &r) {
  const PairMatrix &m = *r.allPairs;
  const std::size_t k = m.size();
  Json j;
  j["schema"] = kSchema;
  // A braced list whose items are all pairs led by a string becomes an object; a vector such as
  // the notes becomes an array.
  j["data"] = {{"source", r.data.source}, {"n", r.data.n}, {"notes", r.data.notes}};
  const auto num = [](double v) { return number(v); };
  j["all_pairs"] = {
      {"columns", m.names},
      {"rows_used", m.completeRows
                        ? "complete in every numeric column (cor(use = \"complete.obs\"))"
                        : "complete in the pair's two columns (cor(use = "
                          "\"pairwise.complete.obs\"))"},
      {"alternative", alternativeName(m.choice.alternative)},
      {"exact", exactName(m.choice.exact)},
      {"continuity", m.choice.continuity},
      {"n", rows(m.used, k, [](std::int64_t v) { return Json(v); })},
      {"kendall_tau_b", rows(m.tau, k, num)},
      {"kendall_p_value", rows(m.tauP, k, num)},
      {"spearman_rho", rows(m.rho, k, num)},
      {"spearman_p_value", rows(m.rhoP, k, num)},
      {"pearson_r", rows(m.r, k, num)},
      {"pearson_p_value", rows(m.rP, k, num)},
      {"warnings", m.warnings}};
  // The library's default handler throws on text that is not UTF-8, so one odd column name would
  // lose the whole report; with replace, the bad bytes become replacement characters.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string jsonReport(const Report &r) {
  // Both shapes carry the same schema number; a reader tells them apart by the "all_pairs" key.
  if (r.allPairs) return allPairsJson(r);
  Json j;
  j["schema"] = kSchema;
  j["data"] = {{"source", r.data.source},     {"first", r.data.firstName},
               {"second", r.data.secondName}, {"n", r.data.n},
               {"dropped", r.data.dropped},   {"notes", r.data.notes}};
  const DependenceTests &t = r.tests;
  const TestChoice &choice = t.choice;
  // Filled apart and copied into the tree below, so later changes to this variable would not reach
  // the report.
  Json ranks;
  ranks["n"] = t.n;
  ranks["kendall_tau_b"] = number(t.kendall.estimate);
  ranks["kendall_statistic"] = statistic(t.kendall);
  ranks["kendall_statistic_name"] = name(statisticName(t.kendall));
  ranks["kendall_p_value"] = number(t.kendall.p_value);
  ranks["kendall_exact"] = exact(t.kendall);
  ranks["kendall_score"] = t.kendall.score;
  ranks["kendall_method"] = t.kendallMethod;
  ranks["spearman_rho"] = number(t.spearman.estimate);
  ranks["spearman_statistic"] = statistic(t.spearman);
  ranks["spearman_p_value"] = number(t.spearman.p_value);
  ranks["spearman_exact"] = exact(t.spearman);
  ranks["spearman_method"] = "host";
  ranks["alternative"] = alternativeName(choice.alternative);
  ranks["exact"] = exactName(choice.exact);
  ranks["continuity"] = choice.continuity;
  ranks["pairs"] = t.pairs;
  ranks["tied_pairs"] = t.tiedPairs;
  ranks["tied_pairs_first"] = t.tiedFirst;
  ranks["tied_pairs_second"] = t.tiedSecond;
  // These keys stay when the library gave no value, with null in place of the number.
  ranks["library_tau_EC"] = optional(t.libraryTauEC);
  ranks["library_rho_EC"] = optional(t.libraryRhoEC);
  ranks["library_values"] =
      "tau_EC and rho_EC on the tie-broken rank permutation: a tied pair counts as discordant";
  ranks["warnings"] = t.warnings;
  j["ranks"] = ranks;
  const cumulon_test_result &pr = t.pearson;
  // The confidence limits become a two-element array, because the inner list holds numbers and not
  // pairs led by a string. The order is low, then high.
  j["pearson"] = {{"n", pr.n},
                  {"r", number(pr.estimate)},
                  {"t", statistic(pr)},
                  {"df", number(pr.df)},
                  {"p_value", number(pr.p_value)},
                  {"alternative", alternativeName(choice.alternative)},
                  {"conf_level", choice.confLevel},
                  {"conf_int", {number(pr.conf_low), number(pr.conf_high)}}};

  const auto k = static_cast<std::size_t>(r.copula.k);
  Json nodes = Json::array();
  // Counted from 1 so that the nodes run from 1/k to 1: k = 4 gives 0.25, 0.5, 0.75, 1. Position p
  // of the array, from 0, is therefore the node (p + 1) / k.
  for (std::size_t p = 1; p <= k; ++p) nodes.push_back(double(p) / double(k));
  Json grid = Json::array();  // grid[p][q] = C(nodes[p], nodes[q])
  for (std::size_t p = 0; p < k; ++p) {
    Json row = Json::array();
    // With k = 4, grid[0][1] reads element 0 + 4 * 1 = 4, the value at (0.25, 0.5); the CSV report
    // labels the same cell i = 1, j = 2.
    for (std::size_t q = 0; q < k; ++q) row.push_back(number(r.copula.grid[p + k * q]));
    grid.push_back(row);
  }
  Json points = Json::array();
  for (const auto &pt : r.copula.points)
    points.push_back({{"u", pt.u}, {"v", pt.v}, {"C", number(pt.c)}});
  // Which copula: the data's distribution functions, tied values at their largest rank; the
  // points interpolate it bilinearly between the nodes of the n-by-n grid.
  j["copula"] = {
      {"kind", "ecdf_largest_rank"}, {"nodes", nodes}, {"grid", grid}, {"points", points}};

  const HistogramSection &h = r.histogram;
  const auto b = static_cast<std::size_t>(h.k);
  Json counts = Json::array();  // counts[a][b]: bin a of the first column, b of the second
  for (std::size_t a = 0; a < b; ++a) {
    Json row = Json::array();
    // The stored counts run along the first column's bins, so this turns them into one row for
    // each such bin. With b = 10, counts[2][3] is element 2 + 10 * 3 = 32.
    for (std::size_t c = 0; c < b; ++c) row.push_back(number(h.counts[a + b * c]));
    counts.push_back(row);
  }
  // A bin without a value adds null instead of being left out, so position m in both arrays still
  // means bin m.
  Json largest = Json::array(), second = Json::array();
  for (std::size_t m = 0; m < b; ++m) {
    largest.push_back(optional(h.top1[m]));
    second.push_back(optional(h.top2[m]));
  }
  j["histogram"] = {{"bins", h.k},
                    {"edges_first", h.edgesX},
                    {"edges_second", h.edgesY},
                    {"top_first", h.topX},
                    {"top_second", h.topY},
                    {"counts", counts},
                    {"margin_first", h.marginalX},
                    {"margin_second", h.marginalY},
                    {"largest_second_per_first_bin", largest},
                    {"second_largest_second_per_first_bin", second}};

  const RegressionSection &g = r.regression;
  Json reg;
  reg["response"] = g.response;
  reg["predictors"] = g.predictors;
  reg["run"] = g.run;
  // The section is present either way: "run" says which keys follow, the reason alone or the whole
  // fit. The BB sections differ, as their keys are missing altogether when they did not run.
  if (!g.run) {
    reg["skipped"] = g.skipped;
  } else {
    reg["kernel"] = g.kernel;
    reg["kernel_code"] = g.kernelCode;
    reg["degree"] = g.degree;
    // Assigned without number(): a NaN is still printed as null, by dump.
    reg["bandwidth"] = g.bandwidth;  // null when each predictor has its own
    reg["bandwidths"] = g.bandwidths;
    reg["h"] = g.h;
    // The key is left out when there is no scale, which is the case of one bandwidth for the whole
    // fit.
    if (!g.scale.empty()) reg["scale"] = g.scale;
    reg["bandwidth_from"] = g.bandwidthFrom;
    if (g.cv) {
      // Any degree other than 1 is called local constant here, so a further degree would need its
      // own words.
      const std::string fit = g.degree == 1 ? "local linear" : "local constant";
      reg["cv"] = {{"rule", "least-squares leave-one-out of the " + fit +
                                " fit (host rules: bandwidth.cv.core)"},
                   {"fit", fit},
                   {"score", g.cv->score},
                   {"rows", g.cv->rows},
                   {"subsample", g.cv->subsample},
                   {"factor", g.cv->factor},
                   {"candidates", g.cv->candidates}};
    }
    reg["points_from"] = g.pointsFrom;
    Json pts = Json::array();
    const std::size_t npred = g.npred();
    for (std::size_t p = 0; p < npred; ++p) {
      Json x = Json::array();
      // With 5 points, the second coordinate of point 2 (from 0) is element 2 + 5 * 1 = 7. A
      // single predictor still gives an array, of one element.
      for (std::size_t d = 0; d < g.ndim; ++d) x.push_back(g.points[p + npred * d]);
      // The estimates array is read only for status ok, so a number left in it for a failed point
      // does not reach the output; only a point with zero weight also gets a reason.
      const bool ok = g.status[p] == RegressionSection::Status::ok;
      Json pt = {{"x", x},
                 {"estimate", ok ? number(g.estimates[p]) : Json(nullptr)},
                 {"status", regressionStatusWords(g.status[p])}};
      if (g.status[p] == RegressionSection::Status::zeroWeight) pt["reason"] = g.zeroWeightReason;
      pts.push_back(std::move(pt));
    }
    reg["points"] = pts;
  }
  j["regression"] = reg;

  if (r.bb.run) {
    Json res = Json::array();
    // The status is given twice, as the code for programs and in words for people. A NaN solution
    // becomes null.
    for (std::size_t i = 0; i < r.bb.targets.size(); ++i)
      res.push_back({{"target", r.bb.targets[i]},
                     {"solution", number(r.bb.solutions[i])},
                     {"status", r.bb.status[i]},
                     {"status_words", bbStatusWords(r.bb.status[i])}});
    j["bb"] = {{"family", r.bb.family},
               {"delta", r.bb.delta},
               {"theta", r.bb.theta},
               {"tol_step", r.bb.tolStep},
               {"tol_resid", r.bb.tolResid},
               {"max_iter", r.bb.maxIter},
               {"results", res}};
  }
  if (r.bbFit.run) {
    // Needs at least one fit, since front() is read below, and the fits in order with the best
    // first: the "best" flag is simply position 0.
    const BBFitSection &s = r.bbFit;
    Json fits = Json::array();
    for (std::size_t i = 0; i < s.fits.size(); ++i) {
      const BBFitSection::Fit &f = s.fits[i];
      const cumulon_bb_fit_result &e = f.result;
      fits.push_back({{"family", f.family},
                      {"best", i == 0},
                      {"delta", number(e.delta)},
                      {"theta", number(e.theta)},
                      {"se_delta", number(e.se_delta)},
                      {"se_theta", number(e.se_theta)},
                      {"covariance", number(e.covariance)},
                      {"loglik", number(e.loglik)},
                      {"aic", number(e.aic)},
                      {"tau", number(e.tau)},
                      {"lower_tail", number(e.lower)},
                      {"upper_tail", number(e.upper)},
                      {"at_boundary", e.at_boundary != 0},
                      {"gof_statistic", optional(f.statistic)},
                      {"gof_p_value", optional(f.pValue)}});
    }
    // The seed is null when there were no replicates, as it then had no part in the result; the
    // number of replicates is still written, as 0.
    j["bb_fit"] = {{"n", s.n},
                   {"data_kendall_tau_b", number(s.dataTau)},
                   {"best", s.fits.front().family},
                   {"gof_replicates", s.gofReplicates},
                   {"seed", s.gofReplicates > 0 ? Json(s.seed) : Json(nullptr)},
                   {"warnings", s.warnings},
                   {"fits", fits}};
  }
  // Column names come from the file and need not be UTF-8: replace what is not, and escape
  // the controls JSON would let through raw.
  return escapeJsonControls(j.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

}  // namespace depreport
