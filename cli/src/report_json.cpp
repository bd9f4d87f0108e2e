#include <cmath>
#include <nlohmann/json.hpp>

#include "printable.h"
#include "report.h"

namespace depreport {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN: a value that is not a number is null.
Json number(double v) {
  return std::isnan(v) ? Json(nullptr) : Json(v);
}
Json optional(const std::optional<double> &v) {
  return v ? number(*v) : Json(nullptr);
}

}  // namespace

std::string jsonReport(const Report &r) {
  Json j;
  j["data"] = {{"source", r.data.source},
               {"first", r.data.firstName},
               {"second", r.data.secondName},
               {"n", r.data.n},
               {"dropped", r.data.dropped},
               {"notes", r.data.notes}};
  const RankSection &rk = r.ranks;
  Json ranks;
  ranks["n"] = rk.n;
  ranks["kendall_tau_b"] = number(rk.kendallTauB);
  ranks["kendall_p_value"] = number(rk.kendallPValue);
  ranks["kendall_method"] = rk.kendallMethod;
  ranks["spearman_rho"] = number(rk.spearmanRho);
  ranks["spearman_p_value"] = number(rk.spearmanPValue);
  ranks["spearman_method"] = rk.spearmanMethod;
  ranks["p_values"] = "two-sided, as R's cor.test(exact = FALSE)";
  ranks["pairs"] = rk.pairs;
  ranks["tied_pairs"] = rk.tiedPairs;
  ranks["tied_pairs_first"] = rk.tiedFirst;
  ranks["tied_pairs_second"] = rk.tiedSecond;
  if (rk.libraryTauEC) ranks["library_tau_EC"] = number(*rk.libraryTauEC);
  if (rk.libraryRhoEC) ranks["library_rho_EC"] = number(*rk.libraryRhoEC);
  ranks["library_values"] =
      "tau_EC and rho_EC on the tie-broken rank permutation: a tied pair counts as discordant";
  if (!rk.warning.empty()) ranks["warning"] = rk.warning;
  j["ranks"] = ranks;

  const auto k = static_cast<std::size_t>(r.copula.k);
  Json nodes = Json::array();
  for (std::size_t p = 1; p <= k; ++p) nodes.push_back(double(p) / double(k));
  Json grid = Json::array();  // grid[p][q] = C(nodes[p], nodes[q])
  for (std::size_t p = 0; p < k; ++p) {
    Json row = Json::array();
    for (std::size_t q = 0; q < k; ++q) row.push_back(number(r.copula.grid[p + k * q]));
    grid.push_back(row);
  }
  Json points = Json::array();
  for (const auto &pt : r.copula.points)
    points.push_back({{"u", pt.u}, {"v", pt.v}, {"C", number(pt.c)}});
  j["copula"] = {{"nodes", nodes}, {"grid", grid}, {"points", points}};

  const HistogramSection &h = r.histogram;
  const auto b = static_cast<std::size_t>(h.k);
  Json counts = Json::array();  // counts[a][b]: bin a of the first column, b of the second
  for (std::size_t a = 0; a < b; ++a) {
    Json row = Json::array();
    for (std::size_t c = 0; c < b; ++c) row.push_back(number(h.counts[a + b * c]));
    counts.push_back(row);
  }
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
  if (!g.run) {
    reg["skipped"] = g.skipped;
  } else {
    reg["kernel"] = g.kernel;
    reg["kernel_code"] = g.kernelCode;
    reg["bandwidth"] = g.bandwidth;
    reg["h"] = g.h;
    reg["bandwidth_from"] = g.bandwidthFrom;
    if (g.cv)
      reg["cv"] = {{"rule", "least-squares leave-one-out over a fixed grid (host rules)"},
                   {"score", g.cv->score},
                   {"rows", g.cv->rows},
                   {"step", g.cv->step},
                   {"candidates", g.cv->candidates}};
    reg["points_from"] = g.pointsFrom;
    Json pts = Json::array();
    const std::size_t npred = g.npred();
    for (std::size_t p = 0; p < npred; ++p) {
      Json x = Json::array();
      for (std::size_t d = 0; d < g.ndim; ++d) x.push_back(g.points[p + npred * d]);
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
  // Column names come from the file and need not be UTF-8: replace what is not, and escape
  // the controls JSON would let through raw.
  return escapeJsonControls(j.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

}  // namespace depreport
