// cumulon's family table against the host rules' (hosts/rules/host_rules.json,
// "bb_families"): the same codes with the same names, row for row, and nothing more on either
// side. The check is made by the compiler; the test repeats it through the lookup
// inverseDerivPhiBB uses.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "bb_family_table.h"
#include "host_rules_tables.h"

namespace {

constexpr bool sameRows() {
  using cumulon_core::kBbFamilies;
  if (std::size(kBbFamilies) != std::size(host_rules::bb_families)) return false;
  for (std::size_t r = 0; r < std::size(kBbFamilies); ++r)
    if (kBbFamilies[r].code != host_rules::bb_families[r].code ||
        std::string_view(kBbFamilies[r].name) != host_rules::bb_families[r].name)
      return false;
  return true;
}
static_assert(sameRows(),
              "cumulon's family table (cumulon/src/bb_family_table.h) and host_rules.json's "
              "bb_families table must list the same codes and names in the same order");

TEST(BbFamilyTable, MatchesTheHostRules) {
  for (const host_rules::Row &row : host_rules::bb_families) {
    const cumulon_core::BbFamily *f = cumulon_core::bbFamily(row.code);
    ASSERT_NE(f, nullptr) << row.code << " " << row.name;
    EXPECT_STREQ(f->name, row.name) << row.code;
  }
  EXPECT_EQ(std::size(host_rules::bb_families), std::size(cumulon_core::kBbFamilies));
}

}  // namespace
