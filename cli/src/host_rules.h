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

struct HostRules {
  std::vector<KernelRule> kernels;
  std::string defaultKernel;
  std::vector<FamilyRule> families;
  double tolStepDefault = 0, tolResidDefault = 0;
  std::int64_t maxIterDefault = 0, maxIterMin = 0, maxIterMax = 0;
  std::size_t spearmanLibraryMaxN = 0;  // rho_EC shown up to here (the core applies the rest)
  std::string zeroWeightCompact, zeroWeightGaussian;  // why a point has no estimate
  std::string constantWarning = "the standard deviation is zero";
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
