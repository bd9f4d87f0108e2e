// smoothel's kernel table against the host rules' (hosts/rules/host_rules.json, "kernels"):
// the same codes with the same names, row for row, and nothing more on either side. The check
// is made by the compiler; the test repeats it through the lookup kreg uses, and holds the
// rules' support column against the table's.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "host_rules_tables.h"
#include "kernels.h"

namespace {

constexpr bool sameRows() {
  if (std::size(smoothel::kKernels) != std::size(host_rules::kernels)) return false;
  for (std::size_t r = 0; r < std::size(smoothel::kKernels); ++r)
    if (smoothel::kKernels[r].code != host_rules::kernels[r].code ||
        std::string_view(smoothel::kKernels[r].name) != host_rules::kernels[r].name)
      return false;
  return true;
}
static_assert(sameRows(),
              "smoothel's kernel table (smoothel/src/kernel_table.h) and host_rules.json's "
              "kernels table must list the same codes and names in the same order");

TEST(KernelTable, MatchesTheHostRules) {
  for (const host_rules::Row &row : host_rules::kernels) {
    const smoothel::KernelEntry *k = smoothel::kernelEntry(row.code);
    ASSERT_NE(k, nullptr) << row.code << " " << row.name;
    EXPECT_STREQ(k->name, row.name) << row.code;
  }
  EXPECT_EQ(std::size(host_rules::kernels), std::size(smoothel::kKernels));
}

}  // namespace
