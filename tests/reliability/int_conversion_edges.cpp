// Every conversion of a double to a 32-bit integer in the libraries, at its edges: the
// conversion itself (int_conversion_cases.h) and both exports that convert, get2peaks's group
// number and interpcopR's cell indices, at 2^31, -2^31, their neighbours and NaN.
//
// A plain program, no test framework, so that it runs on every platform stage: the Windows
// builds under wine, aarch64 under qemu (which saturates where x86 gives INT32_MIN, so a
// plain cast would pass there and fail here, or the other way round), i686. Exit status 0:
// all checks passed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "capture.h"
#include "group_peaks.h"
#include "int_conversion.h"
#include "int_conversion_cases.h"
#include "interpolated_copula.h"

namespace {

int failures = 0;

void check(bool ok, const std::string &what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwo31 = 2147483648.0;

void floorEdges() {
  for (const auto &c : testsupport::floorCases()) {
    char what[64];
    std::snprintf(what, sizeof what, "floorToInt32(%a)", c.x);
    check(cumulon_core::floorToInt32(c.x) == c.want, what);
  }
}

// A key whose floor is exactly representable in 32 bits opens its group and joins it (g + 1 is
// formed in 64 bits, even at INT32_MAX); one at or past 2^31, below -2^31 or NaN gets the
// saturated number, is never consumed and leaves the later slots at -999.
void groupNumberEdges() {
  const double joins = 2.0;  // the second datum's value, when it joins slot 1
  const struct {
    double key;
    bool joined;
  } cases[] = {
      {kTwo31, false},
      {std::nextafter(kTwo31, 0.0), true},  // floor 2^31 - 1: group INT32_MAX
      {2147483647.0, true},
      {-kTwo31, true},                       // group INT32_MIN
      {std::nextafter(-kTwo31, 0.0), true},  // its floor is -2^31 too
      {std::nextafter(-kTwo31, -1e300), false},
      {-2147483649.0, false},
      {kNaN, false},
  };
  for (const auto &c : cases) {
    const std::vector<double> keys = {0.5, c.key}, vals = {1.0, joins};
    std::vector<double> top1(3, 0.0), top2(3, 0.0);
    std::int32_t gap = 0;
    cumulon_core::get2peaks(keys, vals, top1, top2, 3, 2, gap);
    const std::vector<double> want1 = {1.0, c.joined ? joins : -999.0, -999.0};
    const std::vector<double> want2 = {-9999.0, -999.0, -999.0};
    char what[96];
    std::snprintf(what, sizeof what, "get2peaks with key %a", c.key);
    check(top1 == want1 && top2 == want2 && gap == 1, what);
  }
}

// With nval = 4 (ncell = 2) the index of u is floor(2u): the message prints the index after
// the conversion, so a cast that wraps or saturates the other way shows in it.
void cellIndexEdges() {
  const std::vector<double> xval = {0.0, 0.3, 0.6, 1.0}, yval = {0.0, 0.2, 0.7, 1.0};
  const std::vector<std::int32_t> yrank = {0, 2, 1, 3};
  const struct {
    double u;
    const char *index;
  } cases[] = {
      {kTwo31 / 2, "2147483647"},
      {std::nextafter(kTwo31, 0.0) / 2, "2147483647"},
      {std::nextafter(kTwo31, 1e300) / 2, "2147483647"},
      {-kTwo31 / 2, "-2147483648"},
      {std::nextafter(-kTwo31, 0.0) / 2, "-2147483648"},
      {std::nextafter(-kTwo31, -1e300) / 2, "-2147483648"},
      {1073741823.0, "2147483646"},
      {-1073741823.5, "-2147483647"},
      {kNaN, "-2147483648"},
  };
  for (const auto &c : cases) {
    for (const bool first : {true, false}) {  // the point's u, then its v
      const std::vector<double> u = {first ? c.u : 0.25}, v = {first ? 0.25 : c.u};
      std::vector<double> cop = {0.0};
      const auto got = testsupport::captureStreams(
          [&] { cumulon_core::interpcopR(xval, yval, yrank, 4, u, v, 1, cop); });
      const std::string index = c.index;
      const std::string line = first ? "Problem in I and J: I " + index + "   J 0  "
                                     : "Problem in I and J: I 0   J " + index + "  ";
      char what[96];
      std::snprintf(what, sizeof what, "interpcopR with %s %a", first ? "u" : "v", c.u);
      check(got.err == line && got.out.empty() && std::isnan(cop[0]),
            std::string(what) + ": printed \"" + got.err + "\"");
    }
  }
}

}  // namespace

int main() {
  floorEdges();
  groupNumberEdges();
  cellIndexEdges();
  if (failures == 0) std::printf("int conversion edges: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
