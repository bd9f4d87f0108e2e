// The rules every host of the two libraries follows (hosts/rules/host_rules.json, built into
// the program): the kernel and BB-family names a user may type, their ranges and defaults,
// the cross-validation rule for the bandwidth and the rank rules. Read once, on first use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace depreport {

// The text of host_rules.json as built in.
std::string_view hostRulesText();

// One side of a parameter's range: value op bound, op one of ">", ">=".
struct LowerBound {
  bool inclusive = false;
  double bound = 0;
  bool admits(double v) const { return inclusive ? v >= bound : v > bound; }
};

struct KernelRule {
  std::string name;
  std::int32_t code = 0;
  std::vector<std::string> aliases;
  bool compact = true;  // compact support (the bandwidth is its radius), else Gaussian
};

struct FamilyRule {
  std::string name;  // "BB1"
  std::int32_t code = 0;
  LowerBound theta, delta;
};

// An option of the correlation tests (ranks.alternatives, ranks.exact): the core's code and
// the word the command line takes for it, empty where the command line has none.
struct RankChoice {
  std::string name;  // the rules' own name ("two_sided", "auto_r")
  std::int32_t code = 0;
  std::string cli;
  std::string report;  // the text report's words for it (alternatives: "two-sided", ...)
};

struct HostRules {
  std::vector<KernelRule> kernels;
  std::string defaultKernel;
  std::vector<FamilyRule> families;
  double tolStepDefault = 0, tolResidDefault = 0;
  std::int64_t maxIterDefault = 0, maxIterMin = 0, maxIterMax = 0;
  std::size_t rhoEcShownMaxN = 0;  // rho_EC shown beside rho up to here (ranks.cli_rho_ec_max_n)
  std::string zeroWeightCompact, zeroWeightGaussian;  // why a point has no estimate
  std::vector<RankChoice> alternatives, exactChoices;  // in the rules' order
  // ranks.messages: R's words for a constant column and for ties under an exact p-value;
  // exactTooLarge holds "{n}" for the pairs used.
  std::string constantWarning, tiesNotExact, exactTooLarge;
  std::string bbNegativeDependence;  // the BB fit's warning on data with tau-b < 0
};

const HostRules &hostRules();

// The kernel a user's name stands for: case-insensitive, a name or an alias in full, or a
// prefix that names one kernel only. Empty when none or several match.
std::optional<std::int32_t> kernelCodeFor(std::string_view input);
const KernelRule &kernelRule(std::int32_t code);
std::string kernelNames();  // "uniform, cosine, ... and gaussian", for messages

// A family by its name (case-insensitive, "bb1" or "1"-style code).
const FamilyRule *familyFor(std::string_view input);

}  // namespace depreport
