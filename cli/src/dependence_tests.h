// Kendall's tau-b, Spearman's rho and Pearson's r with their tests, as R's cor.test() gives
// them, for the two columns of the report, and the matrix of every pair of numeric columns
// as R's cor() gives it. The statistics, p-values and intervals are the host core's
// (hosts/native/correlation_tests.h), the one implementation every host calls; this layer
// chooses the options, hands the library's tau_EC to the core and turns the core's flags
// into the report's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "correlation_tests.h"
#include "host_rules.h"
#include "library_calls.h"
#include "ranks.h"

namespace depreport {

// The command line's choice of test, with cor.test()'s defaults.
struct TestChoice {
  std::int32_t alternative = CUMULON_TWO_SIDED;
  std::int32_t exact = CUMULON_EXACT_AUTO_R;  // --exact auto
  bool continuity = false;
  double confLevel = 0.95;  // Pearson's interval
};

// The words the command line and the report use: "two.sided", "less", "greater"; "yes",
// "no", "auto". Empty optional for a word outside the set.
const char *alternativeName(std::int32_t alternative);
const char *exactName(std::int32_t exact);
std::optional<std::int32_t> alternativeFor(const std::string &word);
std::optional<std::int32_t> exactFor(const std::string &word);
// The command line's words of a rules table ("two.sided, less or greater"), for messages.
std::string cliWords(const std::vector<RankChoice> &choices);

struct DependenceTests {
  std::size_t n = 0;
  std::uint64_t pairs = 0;       // n (n - 1) / 2
  std::uint64_t tiedPairs = 0;   // pairs tied in the first column or the second (or both)
  std::uint64_t tiedFirst = 0;   // pairs tied in the first column
  std::uint64_t tiedSecond = 0;  // pairs tied in the second column
  TestChoice choice;
  cumulon_test_result kendall{}, spearman{}, pearson{};
  std::string kendallMethod;  // "library" (S from tau_EC) or "host" (counted by the core)
  // The library's own values on the tie-broken rank permutation (a tied pair discordant):
  // tau_EC as the core received it, rho_EC on samples of up to the rules' 2000 points.
  std::optional<double> libraryTauEC, libraryRhoEC;
  std::vector<std::string> warnings;  // R's words: "the standard deviation is zero", ...
};

// x, y: the report's two columns, finite, n >= 2; `ranked` their rank layout (for the
// library's own values and the tie counts).
DependenceTests dependenceTests(const std::vector<double> &x, const std::vector<double> &y,
                                const RankedSample &ranked, const TestChoice &choice,
                                unsigned threads, LibraryLines lines);

// Every pair of k columns; each k-by-k matrix column-major, (i, j) at i + k * j.
struct PairMatrix {
  std::vector<std::string> names;
  bool completeRows = false;  // rows complete in every column, else in each pair's two
  TestChoice choice;
  std::vector<double> tau, tauP, rho, rhoP, r, rP;
  std::vector<std::int64_t> used;  // the rows each pair used
  std::vector<std::string> warnings;
  std::size_t size() const { return names.size(); }
};

// columns: k columns of equal length, a NaN where a value is missing. Pairwise complete
// rows, as cor(use = "pairwise.complete.obs"), or with completeRows the rows complete in
// every column (use = "complete.obs"). The pairs run on `threads` threads; the result is the
// same for every count.
PairMatrix pairMatrix(const std::vector<std::vector<double>> &columns,
                      std::vector<std::string> names, const TestChoice &choice, bool completeRows,
                      unsigned threads, LibraryLines lines);

}  // namespace depreport
