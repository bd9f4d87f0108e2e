// Every case of the hosts' golden file (hosts/rules/golden/correlation_tests.json: base R's
// cor.test() and cor(), scipy's kendalltau, spearmanr and pearsonr) run through the core's C
// interface with the case's own options, at the file's tolerances. The hosts run the same
// file and present what the core gives; the few fields where a peer's presentation differs
// from the core's result are the hosts' to make, and are skipped here (kSkips, each with its
// reason).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "correlation_support.h"
#include "correlation_tests.h"

#if defined(CUMULON_GOLDEN_CORRELATION)
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using corrtest::Column;
using nlohmann::json;

// A null in the file and a result the core cannot compute meet in this value, and close() treats
// two NaNs as agreeing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A number of the file: null is NaN, "Inf" / "-Inf" the infinities.
double number(const json &v) {
  if (v.is_null()) return kNaN;
  if (v.is_string()) return v.get<std::string>() == "-Inf" ? -INFINITY : INFINITY;
  return v.get<double>();
}

// at() throws on a name the table lacks, so an option or statistic kind the test does not know
// ends it instead of running with some default code.
int code(const json &table, const std::string &name) {
  return table.at(name).get<int>();
}

// nlohmann's json turns a braced list into an object when every element is a pair starting with a
// string, which is what makes at(name) work on both levels. An entry with a third item would turn
// its whole list into an array, and the lookups in it would throw.
const json kOptionCodes = {
    {"method",
     {{"kendall", CUMULON_KENDALL}, {"spearman", CUMULON_SPEARMAN}, {"pearson", CUMULON_PEARSON}}},
    {"alternative",
     {{"two_sided", CUMULON_TWO_SIDED}, {"less", CUMULON_LESS}, {"greater", CUMULON_GREATER}}},
    {"exact",
     {{"no", CUMULON_EXACT_NO},
      {"yes", CUMULON_EXACT_YES},
      {"auto_r", CUMULON_EXACT_AUTO_R},
      {"auto_scipy", CUMULON_EXACT_AUTO_SCIPY}}},
    {"variant", {{"b", CUMULON_TAU_B}, {"c", CUMULON_TAU_C}}},
    {"missing",
     {{"propagate", CUMULON_MISSING_PROPAGATE},
      {"raise", CUMULON_MISSING_RAISE},
      {"complete", CUMULON_MISSING_COMPLETE},
      {"pairwise", CUMULON_MISSING_PAIRWISE}}},
};

// Starting from the library's defaults leaves the fields a case does not name, such as threads and
// tau_ec, with defined values.
cumulon_test_options optionsOf(const json &o) {
  cumulon_test_options t;
  cumulon_test_options_init(&t);
  // The name is the key twice over: into the case's options for the word, then into kOptionCodes
  // for that word's code. With "missing" set to "pairwise" it gives CUMULON_MISSING_PAIRWISE.
  const auto pick = [&](const char *name) {
    return code(kOptionCodes.at(name), o.at(name).get<std::string>());
  };
  t.method = pick("method");
  t.alternative = pick("alternative");
  t.exact = pick("exact");
  t.variant = pick("variant");
  t.missing = pick("missing");
  t.continuity = o.at("continuity").get<bool>() ? 1 : 0;
  t.conf_level = o.at("conf_level").get<double>();
  return t;
}

// A column of the file: doubles (missing values NaN) or, for an int64 sample, integers.
Column columnOf(const json &values, bool int64) {
  // Integers are read directly because a double holds them exactly only up to 2^53. This path does
  // not go through number(), so a null in an int64 sample throws instead of becoming NaN.
  if (int64) return Column(values.get<std::vector<std::int64_t>>());
  std::vector<double> v;
  for (const json &e : values) v.push_back(number(e));
  return Column(v);
}

// The fields of a case not compared here, and why: each is a peer's way of presenting a
// result the core gives otherwise, which the host that follows that peer reproduces.
struct Skip {
  // Peer, label and method together pick the case, and field the one comparison dropped from it;
  // why is printed at the end of the test.
  const char *peer, *label, *method, *field, *why;
};
const Skip kSkips[] = {
    {"scipy", "n=3, Pearson (scipy: the interval is [-1, 1])", "pearson", "conf_int",
     "scipy's interval at n = 3 is [-1, 1]; the core gives none below 4 pairs (R's choice)"},
    {"scipy", "n=2, Pearson", "pearson", "conf_int",
     "scipy's interval at n = 2 is [-1, 1]; the core gives none below 4 pairs"},
    {"scipy", "n=2, Pearson", "pearson", "p_value",
     "scipy's p-value at n = 2 is 1; the t test has no degrees of freedom there (NaN)"},
    {"scipy", "constant x, kendall", "kendall", "warnings",
     "scipy's kendalltau warns of no constant column (NaN without a word); the core flags it"},
    {"R", "airquality, spearman, everything (NA propagates)", "spearman", "diagonal",
     "R's cor() puts 1 on the diagonal of a column holding NA; the core (as scipy) gives NaN"},
};

// Returns the address of the first matching entry, and the golden test relies on that address to
// tell which skip was used. A second entry with the same four keys would never be returned and
// would fail there.
const Skip *skipOf(const json &c, const char *field) {
  for (const Skip &s : kSkips)
    if (c.at("peer") == s.peer && c.at("label") == s.label &&
        c.at("options").at("method") == s.method && std::string(field) == s.field)
      return &s;
  return nullptr;
}

class Golden {
 public:
  explicit Golden(const json &file) : file_(file) {}

  // Whether got agrees with want at the file's tolerance for the field (or the case's).
  bool close(const json &c, const char *field, double got, double want) const {
    // A copy, so the update below stays within this case. A field with no tolerance of its own
    // takes that of the estimate.
    json tol = file_.at("tolerance").contains(field) ? file_.at("tolerance").at(field)
                                                     : file_.at("tolerance").at("estimate");
    // The update replaces just the keys the case gives: with {abs 1e-12, rel 1e-9} in the file and
    // {rel 1e-6} in the case, abs stays 1e-12.
    if (c.contains("tolerance") && c.at("tolerance").contains(field))
      tol.update(c.at("tolerance").at(field));
    if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
    // Infinities must match exactly, sign included. In the formula below, an infinite want would
    // make the allowance infinite for a positive rel and let a finite got through.
    if (std::isinf(want) || std::isinf(got)) return got == want;
    // The two allowances add up: for want 0.5, abs 1e-12 and rel 1e-9 the limit is 5.01e-10. When
    // want is 0 only abs is left.
    return std::fabs(got - want) <=
           tol.at("abs").get<double>() + tol.at("rel").get<double>() * std::fabs(want);
  }

  // A field is dropped either by kSkips or by the "unchecked" list in the case's own tolerance.
  bool unchecked(const json &c, const char *field) const {
    if (skipOf(c, field) != nullptr) return true;
    if (!c.contains("tolerance") || !c.at("tolerance").contains("unchecked")) return false;
    for (const json &f : c.at("tolerance").at("unchecked"))
      if (f == field) return true;
    return false;
  }

  void expectClose(const json &c, const char *field, double got, const json &want) const {
    if (unchecked(c, field)) return;
    EXPECT_TRUE(close(c, field, got, number(want)))
        << field << ": got " << got << ", want " << number(want);
  }

  void runTest(const json &c) const {
    const json &s = file_.at("samples").at(c.at("sample").get<std::string>());
    const bool int64 = s.value("int64", false);
    const Column x = columnOf(s.at("x"), int64), y = columnOf(s.at("y"), int64);
    const auto n = static_cast<std::int64_t>(s.at("x").size());
    const cumulon_test_options o = optionsOf(c.at("options"));
    cumulon_test_result r;
    const int status = cumulon_cor_test(x.get(), y.get(), n, &o, &r);
    const json &e = c.at("expect");
    // An absent error and a null one both become the empty string, meaning that the case expects a
    // result.
    const std::string error = e.value("error", json()).is_null() ? "" : e.at("error");
    if (error == "missing") {
      EXPECT_EQ(status, CUMULON_HOST_MISSING);
      return;
    }
    // The assertion leaves the function on failure, so r is read only after a successful call.
    ASSERT_EQ(status, CUMULON_HOST_OK);
    // The peers' errors the core gives as flags: the host raises them.
    if (error == "ties_exact") {
      EXPECT_NE(r.flags & CUMULON_FLAG_TIES_NOT_EXACT, 0);
      return;
    }
    if (error == "too_few") {
      EXPECT_NE(r.flags & CUMULON_FLAG_TOO_FEW, 0);
      return;
    }
    // An error name not handled above fails here instead of being compared as an ordinary result.
    ASSERT_EQ(error, "");
    expectClose(c, "estimate", r.estimate, e.at("estimate"));
    expectClose(c, "p_value", r.p_value,
                e.contains("p_value_exact") ? e.at("p_value_exact") : e.at("p_value"));
    if (e.contains("statistic")) expectClose(c, "statistic", r.statistic, e.at("statistic"));
    // Skipping the statistic skips its kind too, since a peer that reports another statistic would
    // differ in both.
    if (e.contains("statistic_kind") && !unchecked(c, "statistic")) {
      const json kinds = {{"z", CUMULON_STATISTIC_Z},
                          {"T", CUMULON_STATISTIC_T_KENDALL},
                          {"S", CUMULON_STATISTIC_S},
                          {"t", CUMULON_STATISTIC_T}};
      EXPECT_EQ(r.statistic_kind, code(kinds, e.at("statistic_kind")));
    }
    if (e.contains("df")) expectClose(c, "df", r.df, e.at("df"));
    if (e.contains("conf_int") && !unchecked(c, "conf_int")) {
      const json &ci = e.at("conf_int");
      // A null interval passes a null for each bound, which number() reads as NaN, so the core
      // must then give no interval at all.
      expectClose(c, "conf_int", r.conf_low, ci.is_null() ? json() : ci.at(0));
      expectClose(c, "conf_int", r.conf_high, ci.is_null() ? json() : ci.at(1));
    }
    if (e.contains("n")) EXPECT_EQ(r.n, e.at("n").get<std::int64_t>());
    if (!unchecked(c, "warnings")) {
      // Ties and constant are compared both ways: a flag without its warning fails just as a
      // warning without its flag does. The degrees of freedom are checked only when the peer
      // warned.
      bool ties = false, constant = false, noDegrees = false;
      for (const json &w : e.at("warnings")) {
        ties = ties || w == "ties_not_exact";
        constant = constant || w == "constant";
        noDegrees = noDegrees || w == "nans_produced";
      }
      EXPECT_EQ((r.flags & CUMULON_FLAG_TIES_NOT_EXACT) != 0, ties);
      EXPECT_EQ((r.flags & CUMULON_FLAG_CONSTANT) != 0, constant);
      // R's pt() on 0 degrees of freedom: the core's too-few flag, the p-value NaN.
      if (noDegrees) EXPECT_NE(r.flags & CUMULON_FLAG_TOO_FEW, 0);
    }
  }

  void runMatrix(const json &c) const {
    const auto table = [&](const json &name) {
      std::vector<Column> columns;
      for (const json &col : file_.at("tables").at(name.get<std::string>()).at("columns"))
        columns.push_back(columnOf(col, false));
      return columns;
    };
    const std::vector<Column> a = table(c.at("a"));
    const std::vector<Column> b = c.at("b").is_null() ? std::vector<Column>{} : table(c.at("b"));
    // A cumulon_column holds bare pointers, so a and b must outlive the matrix call. The views are
    // taken once both vectors have stopped growing.
    std::vector<cumulon_column> ca, cb;
    for (const Column &col : a) ca.push_back(col.ref());
    for (const Column &col : b) cb.push_back(col.ref());
    const auto na = static_cast<std::int32_t>(a.size());
    // Without b the table is set against itself: the result is na by na, and the call gets a null
    // second table.
    const auto nb = c.at("b").is_null() ? na : static_cast<std::int32_t>(b.size());
    const auto n = static_cast<std::int64_t>(
        file_.at("tables").at(c.at("a").get<std::string>()).at("columns").at(0).size());
    const cumulon_test_options o = optionsOf(c.at("options"));
    const auto cells = static_cast<std::size_t>(na) * static_cast<std::size_t>(nb);
    std::vector<double> estimate(cells), p(cells);
    const int status =
        cumulon_cor_matrix(ca.data(), na, cb.empty() ? nullptr : cb.data(), nb, n, &o,
                           estimate.data(), p.data(), nullptr, nullptr, nullptr, nullptr);
    const json &e = c.at("expect");
    if (!e.value("error", json()).is_null()) {
      EXPECT_EQ(e.at("error"), "missing");
      EXPECT_EQ(status, CUMULON_HOST_MISSING);
      return;
    }
    ASSERT_EQ(status, CUMULON_HOST_OK);
    for (std::int32_t i = 0; i < na; i++)
      for (std::int32_t j = 0; j < nb; j++) {
        SCOPED_TRACE("row " + std::to_string(i) + ", column " + std::to_string(j));
        // The core writes the cells column by column while the file nests them by row: with na =
        // 3, row 1 of column 2 is at 1 + 3 * 2 = 7, and at(1).at(2) in the file.
        const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(na) * j;
        // With a second table, cell (i, i) pairs two different columns and is compared like the
        // others.
        const bool diagonal = i == j && c.at("b").is_null();
        if (diagonal && unchecked(c, "diagonal")) continue;
        expectClose(c, "estimate", estimate[at], e.at("estimate").at(i).at(j));
        if (e.contains("p_value") && !(diagonal && e.value("p_value_skip_diagonal", false)))
          expectClose(c, "p_value", p[at], e.at("p_value").at(i).at(j));
      }
  }

 private:
  // A reference, so the parsed file must outlive this object.
  const json &file_;
};

TEST(CorGolden, EveryCaseOfTheHostsGoldenFile) {
  std::ifstream in(CUMULON_GOLDEN_CORRELATION);
  ASSERT_TRUE(in) << CUMULON_GOLDEN_CORRELATION;
  const json file = json::parse(in);
  const Golden golden(file);
  int tests = 0, matrices = 0;
  for (const json &c : file.at("cases")) {
    SCOPED_TRACE(c.at("peer").get<std::string>() + ": " + c.at("label").get<std::string>() + " [" +
                 c.at("options").dump() + "]");
    if (c.at("kind") == "test") {
      // A failed ASSERT inside returns from runTest alone, so the remaining cases still run.
      golden.runTest(c);
      tests++;
    } else {
      golden.runMatrix(c);
      matrices++;
    }
  }
  std::printf("%d tests and %d matrices of %s\n", tests, matrices, CUMULON_GOLDEN_CORRELATION);
  // Every skip names a case of the file (a renamed case must not leave its skip behind).
  for (const Skip &skip : kSkips) {
    bool found = false;
    // Comparing addresses ties the match to this very entry, not merely to some skip of the same
    // case.
    for (const json &c : file.at("cases")) found = found || skipOf(c, skip.field) == &skip;
    EXPECT_TRUE(found) << skip.label;
    std::printf("not compared: %s, %s (%s): %s\n", skip.peer, skip.label, skip.field, skip.why);
  }
  // The floors catch a golden file that parses but has lost most of its cases, which would
  // otherwise pass with little compared.
  EXPECT_GT(tests, 250);
  EXPECT_GT(matrices, 10);
}

}  // namespace

#else

// The same test name as above, so a build without the golden file reports it as skipped instead of
// leaving it out.
TEST(CorGolden, EveryCaseOfTheHostsGoldenFile) {
  GTEST_SKIP() << "nlohmann_json not found: the golden file cannot be read";
}

#endif
