// Parameters for the BB family tests: for each family a weak, a middling and a strong
// dependence, the weak one on the edge of the range where the range is closed.
#pragma once

#include <cstdint>
#include <vector>

namespace bb_test {

struct Case {
  std::int32_t family;
  double delta;
  double theta;
};

inline const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {1, 1.0, 0.5}, {1, 1.5, 1.0}, {1, 3.0, 2.0},  //
      {2, 0.3, 0.5}, {2, 1.0, 1.0}, {2, 3.0, 2.0},  //
      {3, 0.5, 1.0}, {3, 1.0, 1.5}, {3, 2.0, 3.0},  //
      {6, 1.0, 1.0}, {6, 1.5, 2.0}, {6, 3.0, 2.5},  //
      {7, 0.5, 1.0}, {7, 1.0, 1.5}, {7, 3.0, 3.0},
  };
  return all;
}

}  // namespace bb_test
