// smoothel's kernel table against the host rules' (hosts/rules/host_rules.json, "kernels"):
// the same codes with the same names, the same argument and the same support, row for row,
// and nothing more on either side. The check is made by the compiler; the test repeats it
// through the lookup kreg uses.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "host_rules_tables.h"
#include "kernels.h"

namespace {

// The rules' spelling of a row's argument and support.
constexpr std::string_view argumentOf(const smoothel::KernelEntry &k) {
  return k.argument == smoothel::KernelArgument::distance ? "distance" : "squared distance";
}
constexpr std::string_view supportOf(const smoothel::KernelEntry &k) {
  return k.support == smoothel::KernelSupport::compact ? "compact" : "infinite";
}

constexpr bool sameRows() {
  if (std::size(smoothel::kKernels) != std::size(host_rules::kernels)) return false;
  for (std::size_t r = 0; r < std::size(smoothel::kKernels); ++r) {
    const smoothel::KernelEntry &k = smoothel::kKernels[r];
    const host_rules::KernelRow &rule = host_rules::kernels[r];
    if (k.code != rule.code || std::string_view(k.name) != rule.name ||
        argumentOf(k) != rule.argument || supportOf(k) != rule.support)
      return false;
  }
  return true;
}
static_assert(sameRows(),
              "smoothel's kernel table (smoothel/src/kernel_table.h) and host_rules.json's "
              "kernels table must list the same codes, names, arguments and supports in the "
              "same order");

TEST(KernelTable, MatchesTheHostRules) {
  for (const host_rules::KernelRow &row : host_rules::kernels) {
    const smoothel::KernelEntry *k = smoothel::kernelEntry(row.code);
    ASSERT_NE(k, nullptr) << row.code << " " << row.name;
    EXPECT_STREQ(k->name, row.name) << row.code;
    EXPECT_EQ(argumentOf(*k), row.argument) << row.code;
    EXPECT_EQ(supportOf(*k), row.support) << row.code;
  }
  EXPECT_EQ(std::size(host_rules::kernels), std::size(smoothel::kKernels));
}

}  // namespace
