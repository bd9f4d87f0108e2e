/*
 * Parses the built-in JSON rules text into one HostRules object and answers name and code lookups
 * from it. parse() fills the object, hostRules() keeps it, and the lookups go through hostRules(),
 * so whichever runs first triggers the parse. A missing key read with at() throws out of that
 * call. The lookups never change the tables, so references and pointers into them hold until the
 * program's static objects are destroyed.
 */
#include "host_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace depreport {

namespace {

// Folds ASCII A to Z only, whatever the locale; other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string l(s);
  for (char &c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return l;
}

// Takes an array of operator and number: [">", 0] becomes {false, 0}, which admits 0.5 but not 0.
LowerBound bound(const nlohmann::json &j) {
  const std::string op = j.at(0).get<std::string>();
  if (op != ">" && op != ">=") throw std::logic_error("host rules: a range takes > or >=");
  return {op == ">=", j.at(1).get<double>()};
}

HostRules parse() {
  const nlohmann::json j = nlohmann::json::parse(hostRulesText());
  HostRules r;
  const auto &k = j.at("kernels");
  r.defaultKernel = k.at("default").get<std::string>();
  for (const auto &e : k.at("table"))
    r.kernels.push_back({e.at("name").get<std::string>(), e.at("code").get<std::int32_t>(),
                         e.at("aliases").get<std::vector<std::string>>(),
                         e.at("support").get<std::string>() == "compact"});
  const auto &bb = j.at("bb_families");
  for (const auto &e : bb.at("table"))
    r.families.push_back({e.at("name").get<std::string>(), e.at("code").get<std::int32_t>(),
                          bound(e.at("theta")), bound(e.at("delta"))});
  r.tolStepDefault = bb.at("tol_step").at("default").get<double>();
  r.tolResidDefault = bb.at("tol_resid").at("default").get<double>();
  r.maxIterDefault = bb.at("max_iter").at("default").get<std::int64_t>();
  r.maxIterMin = bb.at("max_iter").at("min").get<std::int64_t>();
  r.maxIterMax = bb.at("max_iter").at("max").get<std::int64_t>();
  r.bbNegativeDependence = bb.at("negative_dependence").get<std::string>();
  const auto &ranks = j.at("ranks");
  r.rhoEcShownMaxN = ranks.at("cli_rho_ec_max_n").get<std::size_t>();
  // One loop fills both lists in table order. An absent "cli" or "cli_report" becomes an empty
  // string, while an absent "name" or "code" throws.
  for (const auto &[key, list] : {std::pair{"alternatives", &r.alternatives},
                                  std::pair{"exact", &r.exactChoices}})
    for (const auto &e : ranks.at(key))
      list->push_back({e.at("name").get<std::string>(), e.at("code").get<std::int32_t>(),
                       e.value("cli", std::string()), e.value("cli_report", std::string())});
  const auto &messages = ranks.at("messages");
  r.constantWarning = messages.at("constant").get<std::string>();
  r.tiesNotExact = messages.at("ties_not_exact").get<std::string>();
  r.exactTooLarge = messages.at("exact_too_large").get<std::string>();
  r.zeroWeightCompact = j.at("zero_weight_sum").at("reason_compact").get<std::string>();
  r.zeroWeightGaussian = j.at("zero_weight_sum").at("reason_gaussian").get<std::string>();
  return r;
}

}  // namespace

const HostRules &hostRules() {
  // Initialising a local static is thread-safe; if parse() throws, the next call tries again.
  static const HostRules rules = parse();
  return rules;
}

std::optional<std::int32_t> kernelCodeFor(std::string_view input) {
  const std::string l = lower(input);
  if (l.empty()) return std::nullopt;
  // Holds codes, not names, so a prefix shared by a kernel's name and its own alias counts once.
  std::set<std::int32_t> prefixOf;
  for (const KernelRule &k : hostRules().kernels) {
    std::vector<std::string> names = k.aliases;
    names.push_back(k.name);
    for (const std::string &name : names) {
      // A full match wins at once, even over prefixes already collected. Table names are compared
      // as written, so they must be lower case to match.
      if (name == l) return k.code;
      if (name.compare(0, l.size(), l) == 0) prefixOf.insert(k.code);
    }
  }
  if (prefixOf.size() == 1) return *prefixOf.begin();
  return std::nullopt;
}

const KernelRule &kernelRule(std::int32_t code) {
  for (const KernelRule &k : hostRules().kernels)
    if (k.code == code) return k;
  throw std::logic_error("no kernel with this code");
}

std::string kernelNames() {
  std::string s;
  const auto &ks = hostRules().kernels;
  // Three names a, b, c give "a, b and c".
  for (std::size_t i = 0; i < ks.size(); ++i)
    s += (i == 0 ? "" : i + 1 == ks.size() ? " and " : ", ") + ks[i].name;
  return s;
}

const FamilyRule *familyFor(std::string_view input) {
  const std::string l = lower(input);
  // The code is compared as decimal text: "1" finds code 1, "01" does not.
  for (const FamilyRule &f : hostRules().families)
    if (l == lower(f.name) || l == fmt::format("{}", f.code)) return &f;
  return nullptr;
}

}  // namespace depreport
