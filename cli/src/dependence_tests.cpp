#include "dependence_tests.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "cumulon.h"
#include "host_rules.h"

namespace depreport {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value tau_EC last gave the core. The core takes Kendall's S from it; the report shows
// it beside tau-b under its own name, so it is kept here rather than computed a second time
// (an O(n log n) pass over up to 10^7 ranks). An atomic, since the core may call it from a
// thread of its own; in a matrix the values are not read.
std::atomic<double> lastTauEc{kNaN};

void tauEcForCore(const void *unused1, const void *unused2, const std::int32_t *ranks,
                  const std::int32_t *n, double *tau) {
  tau_EC(unused1, unused2, ranks, n, tau);
  lastTauEc.store(*tau);
}

cumulon_test_options optionsFor(const TestChoice &choice, std::int32_t method, unsigned threads) {
  cumulon_test_options o;
  cumulon_test_options_init(&o);
  o.method = method;
  o.alternative = choice.alternative;
  o.exact = choice.exact;
  o.continuity = choice.continuity ? 1 : 0;
  o.conf_level = choice.confLevel;
  o.threads = static_cast<std::int32_t>(threads);
  o.tau_ec = tauEcForCore;
  return o;
}

// The core's statuses that can reach us: the reader has removed every missing value the
// two-column report could meet and the options were checked, so anything but memory is a
// fault of ours, reported as such rather than as the user's.
void check(int status) {
  if (status == CUMULON_HOST_OK) return;
  if (status == CUMULON_HOST_NO_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(
      fmt::format("the host core refused a correlation test (status {})", status));
}

const char *methodName(std::int32_t method) {
  return method == CUMULON_KENDALL    ? "Kendall's tau"
         : method == CUMULON_SPEARMAN ? "Spearman's rho"
                                      : "Pearson's r";
}

cumulon_column doubles(const std::vector<double> &v) {
  return {v.data(), nullptr, CUMULON_COLUMN_DOUBLE};
}

// The command line's word for a core code, "?" for one it has no word for.
const char *cliWord(const std::vector<RankChoice> &choices, std::int32_t code) {
  for (const RankChoice &c : choices)
    if (c.code == code && !c.cli.empty()) return c.cli.c_str();
  return "?";
}

std::optional<std::int32_t> codeFor(const std::vector<RankChoice> &choices,
                                    const std::string &word) {
  for (const RankChoice &c : choices)
    if (!c.cli.empty() && word == c.cli) return c.code;
  return std::nullopt;
}

// The rules' message with "{n}" replaced by the pairs it concerns.
std::string withPairs(const std::string &message, const std::string &pairs) {
  std::string s = message;
  const std::size_t at = s.find("{n}");
  if (at != std::string::npos) s.replace(at, 3, pairs);
  return s;
}

}  // namespace

const char *alternativeName(std::int32_t alternative) {
  return cliWord(hostRules().alternatives, alternative);
}

const char *exactName(std::int32_t exact) { return cliWord(hostRules().exactChoices, exact); }

std::optional<std::int32_t> alternativeFor(const std::string &word) {
  return codeFor(hostRules().alternatives, word);
}

std::optional<std::int32_t> exactFor(const std::string &word) {
  return codeFor(hostRules().exactChoices, word);
}

std::string cliWords(const std::vector<RankChoice> &choices) {
  std::string s;
  std::size_t left = 0;
  for (const RankChoice &c : choices) left += !c.cli.empty();
  for (const RankChoice &c : choices) {
    if (c.cli.empty()) continue;
    --left;
    s += c.cli + (left == 0 ? "" : left == 1 ? " or " : ", ");
  }
  return s;
}

DependenceTests dependenceTests(const std::vector<double> &x, const std::vector<double> &y,
                                const RankedSample &ranked, const TestChoice &choice,
                                unsigned threads, LibraryLines lines) {
  DependenceTests t;
  const std::size_t n = x.size();
  t.n = n;
  t.choice = choice;
  t.pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  const auto &c = ranked.counts;
  t.tiedFirst = c[CUMULON_TIED_X];
  t.tiedSecond = c[CUMULON_TIED_Y];
  t.tiedPairs = t.tiedFirst + t.tiedSecond - c[CUMULON_TIED_BOTH];

  const cumulon_column cx = doubles(x), cy = doubles(y);
  const auto nn = static_cast<std::int64_t>(n);
  {
    // tau_EC prints its value: the libraries' lines stay off the report while it runs.
    const LibraryStreams guard(lines);
    cumulon_test_options o = optionsFor(choice, CUMULON_KENDALL, threads);
    o.missing = CUMULON_MISSING_RAISE;  // none is left: the reader stops or drops the row
    lastTauEc.store(kNaN);
    check(cumulon_cor_test(&cx, &cy, nn, &o, &t.kendall));
    if ((t.kendall.flags & CUMULON_FLAG_LIBRARY) != 0) t.libraryTauEC = lastTauEc.load();
    o.method = CUMULON_SPEARMAN;
    check(cumulon_cor_test(&cx, &cy, nn, &o, &t.spearman));
    o.method = CUMULON_PEARSON;
    check(cumulon_cor_test(&cx, &cy, nn, &o, &t.pearson));
  }
  t.kendallMethod = (t.kendall.flags & CUMULON_FLAG_LIBRARY) != 0 ? "library" : "host";
  if (n <= hostRules().rhoEcShownMaxN) t.libraryRhoEC = libRho(ranked.ranks, lines);

  const std::int32_t any = t.kendall.flags | t.spearman.flags | t.pearson.flags;
  if ((any & CUMULON_FLAG_CONSTANT) != 0) t.warnings.push_back(hostRules().constantWarning);
  for (const cumulon_test_result *r : {&t.kendall, &t.spearman}) {
    const char *method = methodName(r == &t.kendall ? CUMULON_KENDALL : CUMULON_SPEARMAN);
    if ((r->flags & CUMULON_FLAG_TIES_NOT_EXACT) != 0)
      t.warnings.push_back(fmt::format("{}: {}", method, hostRules().tiesNotExact));
    if ((r->flags & CUMULON_FLAG_EXACT_TOO_LARGE) != 0)
      t.warnings.push_back(
          fmt::format("{}: {}", method, withPairs(hostRules().exactTooLarge, fmt::format("{}", n))));
  }
  return t;
}

PairMatrix pairMatrix(const std::vector<std::vector<double>> &columns,
                      std::vector<std::string> names, const TestChoice &choice, bool completeRows,
                      unsigned threads, LibraryLines lines) {
  PairMatrix m;
  m.names = std::move(names);
  m.completeRows = completeRows;
  m.choice = choice;
  const std::size_t k = columns.size(), cells = k * k;
  const auto n = static_cast<std::int64_t>(k == 0 ? 0 : columns[0].size());
  std::vector<cumulon_column> cols;
  cols.reserve(k);
  for (const std::vector<double> &c : columns) cols.push_back(doubles(c));
  m.used.assign(cells, 0);
  std::vector<std::int32_t> flags(cells, 0);
  const auto run = [&](std::int32_t method, std::vector<double> &estimate,
                       std::vector<double> &pValue) {
    estimate.assign(cells, kNaN);
    pValue.assign(cells, kNaN);
    cumulon_test_options o = optionsFor(choice, method, threads);
    o.missing = completeRows ? CUMULON_MISSING_COMPLETE : CUMULON_MISSING_PAIRWISE;
    std::vector<std::int64_t> used(cells, 0);
    const LibraryStreams guard(lines);
    check(cumulon_cor_matrix(cols.data(), static_cast<std::int32_t>(k), nullptr, 0, n, &o,
                             estimate.data(), pValue.data(), nullptr, used.data(), flags.data(),
                             nullptr));
    if (method == CUMULON_KENDALL) m.used = used;
    // Each warning once for the matrix, with the number of pairs (i < j) it concerns; the
    // pairs used, for the exact p-values not computed, as the range over those pairs.
    std::size_t constant = 0, ties = 0, tooLarge = 0, tooFew = 0;
    std::int64_t fewest = 0, most = 0;
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t i = 0; i < j; ++i) {
        const std::int32_t f = flags[i + k * j];
        constant += (f & CUMULON_FLAG_CONSTANT) != 0;
        ties += (f & CUMULON_FLAG_TIES_NOT_EXACT) != 0;
        tooFew += (f & CUMULON_FLAG_TOO_FEW) != 0;
        if ((f & CUMULON_FLAG_EXACT_TOO_LARGE) != 0) {
          const std::int64_t u = used[i + k * j];
          fewest = tooLarge == 0 ? u : std::min(fewest, u);
          most = tooLarge == 0 ? u : std::max(most, u);
          ++tooLarge;
        }
      }
    const std::size_t all = k * (k - 1) / 2;
    const auto of = [&](std::size_t count) {
      return fmt::format("{} of the {} pair{}", count, all, all == 1 ? "" : "s");
    };
    if (ties > 0)
      m.warnings.push_back(fmt::format("{}: {} ({})", methodName(method),
                                       hostRules().tiesNotExact, of(ties)));
    if (tooLarge > 0)
      m.warnings.push_back(fmt::format(
          "{}: {} ({})", methodName(method),
          withPairs(hostRules().exactTooLarge, fewest == most
                                                   ? fmt::format("{}", most)
                                                   : fmt::format("{} to {}", fewest, most)),
          of(tooLarge)));
    if (method != CUMULON_KENDALL) return;  // the same rows, the same words for every method
    if (constant > 0)
      m.warnings.push_back(
          fmt::format("{} ({}: their values are NaN)", hostRules().constantWarning, of(constant)));
    if (tooFew > 0)
      m.warnings.push_back(
          fmt::format("too few complete rows for a statistic or its p-value ({})", of(tooFew)));
  };
  run(CUMULON_KENDALL, m.tau, m.tauP);
  run(CUMULON_SPEARMAN, m.rho, m.rhoP);
  run(CUMULON_PEARSON, m.r, m.rP);
  return m;
}

}  // namespace depreport
