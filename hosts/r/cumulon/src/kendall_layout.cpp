// The .C entry of the rank layout in which tau_EC's score gives Kendall's tau-b
// (host_rules.json, ranks.kendall), with the tie counts: the layout itself is the one every
// host shares (native/src/rank_layout.cpp, copied in from hosts/native by build-package).
//
// ranks: y's dense ranks (1 for the smallest) with the rows ordered by x ascending and,
// within ties of x, by y descending. stats[0..8]: n1, n2, n12 (pairs tied in x, in y, in
// both), then for the variance of S: sum t(t-1)(2t+5) over the tie groups of x and of y,
// sum t(t-1) for x and y, sum t(t-1)(t-2) for x and y. Each is an exact integer rounded once
// to the nearest double (exact below 2^53).
#include <cstdint>
#include <limits>

#include "rank_layout.h"

// The scratch (up to about 48 bytes a row) may not be available: stats[0] is NaN then, and
// no exception reaches R. The layout sorts the two columns on two threads, which call no R
// API.
extern "C" void cumulon_kendall_layout(const double *x, const double *y, const int *n, int *ranks,
                                       double *stats) {
  std::uint64_t c[CUMULON_RANK_COUNTS];
  const int32_t len = *n > 0 ? *n : 0;
  if (cumulon_rank_layout(x, y, len, 2, ranks, nullptr, nullptr, nullptr, nullptr, nullptr, c) !=
      CUMULON_LAYOUT_OK) {
    stats[0] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double out[] = {static_cast<double>(c[CUMULON_TIED_X]),
                        static_cast<double>(c[CUMULON_TIED_Y]),
                        static_cast<double>(c[CUMULON_TIED_BOTH]),
                        cumulon_count_double(c, CUMULON_T5_X_LO),
                        cumulon_count_double(c, CUMULON_T5_Y_LO),
                        static_cast<double>(c[CUMULON_T1_X]),
                        static_cast<double>(c[CUMULON_T1_Y]),
                        cumulon_count_double(c, CUMULON_T2_X_LO),
                        cumulon_count_double(c, CUMULON_T2_Y_LO)};
  for (int i = 0; i < 9; i++) stats[i] = out[i];
}
