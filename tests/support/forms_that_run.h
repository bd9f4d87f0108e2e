// The forms of one operation's table (common/vector_forms.h) that this processor runs, in the
// table's order, for the differential tests and the fuzz targets; each names itself in a
// failure.
#pragma once

#include <span>
#include <vector>

#include "common/vector_forms.h"

namespace testsupport {

template <typename Fn>
std::vector<common::VectorForm<Fn>> formsThatRun(std::span<const common::VectorForm<Fn>> table) {
  std::vector<common::VectorForm<Fn>> forms;
  for (const auto &form : table)
    if (common::runsHere(form)) forms.push_back(form);
  return forms;
}

}  // namespace testsupport
