/*
 * Turns the user's choice of BB families into fitted, ranked results for the report. The family
 * words are resolved against the host rules, then each family is fitted by the core, either inside
 * the goodness-of-fit test or alone in parallel. The fits are sorted by AIC, and the first one
 * supplies the copula values for the picture's grid. Core statuses pass through one function that
 * turns them into exceptions.
 */
#include "bb_fits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "csv.h"
#include "cumulon.h"
#include "host_rules.h"
#include "parallel.h"

namespace depreport {

namespace {

// Resolves the words in the order given, which later decides between equal AICs. The pointers
// refer to entries of the host rules, not to copies.
std::vector<const FamilyRule *> chosenFamilies(const BBFitChoice &choice) {
  const HostRules &rules = hostRules();
  std::vector<const FamilyRule *> out;
  for (const std::string &name : choice.families) {
    // The lowered copy serves only to recognise "all" in any case; the lookup below gets the word
    // as typed.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "all") {
      if (choice.families.size() != 1)
        throw InputError("--bb-fit takes all, or a list of families, not both");
      for (const FamilyRule &f : rules.families) out.push_back(&f);
      continue;
    }
    const FamilyRule *f = familyFor(name);
    if (f == nullptr) {
      std::string names;
      for (const FamilyRule &g : rules.families) names += (names.empty() ? "" : ", ") + g.name;
      throw InputError(
          fmt::format("--bb-fit: unknown BB family {}; the families are {} (or "
                      "their codes), or all",
                      quoteCell(name), names));
    }
    // Compares the resolved entries rather than the spellings, so two different words for one
    // family count as a repeat.
    if (std::find(out.begin(), out.end(), f) != out.end())
      throw InputError(fmt::format("--bb-fit names {} twice", f->name));
    out.push_back(f);
  }
  return out;
}

// A status of the core once the options were checked: only the data or the memory can fail.
// names: the two columns', for a constant one.
void check(int status, const std::string *names = nullptr) {
  if (status == CUMULON_BB_OK) return;
  if (status == CUMULON_BB_NO_MEMORY) throw std::bad_alloc();
  if (status == CUMULON_BB_BAD_DATA)
    throw InputError("the BB fits need at least 2 finite values in each column");
  // A caller that passes no names gets the general runtime error below for a constant column.
  if (names != nullptr && (status == CUMULON_BB_CONSTANT_X || status == CUMULON_BB_CONSTANT_Y))
    throw InputError(fmt::format("--bb-fit: column {} is constant, and its ranks carry nothing "
                                 "to fit a copula to",
                                 names[status == CUMULON_BB_CONSTANT_X ? 0 : 1]));
  throw std::runtime_error(fmt::format("the host core refused a BB fit (status {})", status));
}

}  // namespace

void validateBBFitChoice(const BBFitChoice &choice) {
  if (choice.families.empty()) {
    if (choice.gofReplicates != 0) throw InputError("--gof needs --bb-fit");
    return;
  }
  // Called only for what it throws; the list is built again when the fits are made.
  chosenFamilies(choice);
  // The upper bound lets bbFitSection narrow the count to 32 bits without loss. Zero passes, since
  // it means no test.
  if (choice.gofReplicates < 0 || choice.gofReplicates > INT32_MAX)
    throw InputError(fmt::format("--gof must lie between 1 and {}", INT32_MAX));
}

BBFitSection bbFitSection(const BBFitChoice &choice, const std::vector<double> &x,
                          const std::vector<double> &y, const std::string &xName,
                          const std::string &yName, double dataTau, int k, unsigned threads) {
  const std::string names[2] = {xName, yName};
  BBFitSection s;
  if (choice.families.empty()) return s;
  s.run = true;
  s.n = x.size();
  s.dataTau = dataTau;
  if (dataTau < 0) s.warnings.push_back(hostRules().bbNegativeDependence);
  s.gofReplicates = choice.gofReplicates;
  s.seed = choice.seed;
  const auto n = static_cast<std::int64_t>(x.size());
  const std::vector<const FamilyRule *> families = chosenFamilies(choice);
  // Sized before any fit runs, so the parallel parts write to separate existing elements and the
  // vector never reallocates under them.
  s.fits.resize(families.size());
  for (std::size_t i = 0; i < families.size(); ++i) {
    s.fits[i].family = families[i]->name;
    s.fits[i].code = families[i]->code;
  }
  if (choice.gofReplicates > 0) {
    // The test fits the family itself, so each family is fitted once; its bootstrap takes
    // every thread, one family after another.
    for (BBFitSection::Fit &fit : s.fits) {
      cumulon_bb_gof_result g{};
      check(cumulon_bb_gof(fit.code, x.data(), y.data(), n,
                           static_cast<std::int32_t>(choice.gofReplicates), choice.seed,
                           static_cast<std::int32_t>(threads), inverseDerivPhiBB, nullptr,
                           nullptr, &g),
            names);
      fit.result = g.fit;
      fit.statistic = g.statistic;
      fit.pValue = g.p_value;
    }
  } else {
    // One family a part: each fit is single-threaded and lands in its own place.
    runParts(s.fits.size(), threads, [&](std::size_t i) {
      check(cumulon_bb_fit(s.fits[i].code, x.data(), y.data(), n, nullptr, nullptr,
                           &s.fits[i].result),
            names);
    });
  }
  // By AIC; a NaN AIC (no likelihood) last. Stable, so equal AICs keep the families' order.
  std::stable_sort(s.fits.begin(), s.fits.end(), [](const auto &a, const auto &b) {
    // The NaN checks keep the ordering consistent, which a bare p < q would not: NaN would then
    // count as equal to every number. AICs 5, NaN, 3 end up as 3, 5, NaN, and two NaNs compare as
    // equal.
    const double p = a.result.aic, q = b.result.aic;
    return !std::isnan(p) && (std::isnan(q) || p < q);
  });
  s.k = k;
  if (k > 0) {
    const auto kk = static_cast<std::size_t>(k);
    // The grid is flattened with u running fastest. For k = 2, u is 0.5, 1, 0.5, 1 and v is 0.5,
    // 0.5, 1, 1, so index 2 holds the point (0.5, 1). Zero is left out and the last point is
    // exactly (1, 1).
    std::vector<double> u(kk * kk), v(kk * kk);
    for (std::size_t q = 0; q < kk; ++q)
      for (std::size_t p = 0; p < kk; ++p) {
        u[p + kk * q] = static_cast<double>(p + 1) / k;
        v[p + kk * q] = static_cast<double>(q + 1) / k;
      }
    s.bestGrid.resize(kk * kk);
    // Valid only after the sort. If every AIC is NaN, this is the first family in the order
    // chosen.
    const BBFitSection::Fit &best = s.fits.front();
    check(cumulon_bb_copula(best.code, best.result.delta, best.result.theta, CUMULON_BB_CDF,
                            u.data(), v.data(), static_cast<std::int64_t>(kk * kk),
                            s.bestGrid.data()));
  }
  return s;
}

}  // namespace depreport
