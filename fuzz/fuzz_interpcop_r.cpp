// Fuzz target for interpcopR: the interpolated empirical copula at arbitrary points.
// Bytes: nval, npts (sizes), a layout mode, then either the sample (mode 0: nval - 2 points
// in (0, 1) laid out as a host lays them, with a permutation for yrank) or raw xval, yval and
// yrank (any integers, indices outside yval included), then u and v. Every form of the corner
// counting that runs here must give the export's bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cumulon.h"
#include "forms_that_run.h"
#include "fuzz_support.h"
#include "interpolated_copula.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t nval = in.size(130);
  const std::int32_t npts = in.size(64);
  const std::uint8_t mode = in.byte();
  const std::size_t len = lengthOf(nval);
  std::vector<double> xs, ys;
  std::vector<std::int32_t> ranks;
  if (mode == 0 && len >= 3) {
    // 0 and 1 around the sample's coordinates, each axis ascending; yrank maps each
    // first-coordinate index to the index of its point's second coordinate.
    const std::int32_t m = nval - 2;
    xs = reals(in, len, true);
    ys = reals(in, len, true);
    xs.front() = ys.front() = 0.0;
    xs.back() = ys.back() = 1.0;
    const std::vector<std::int32_t> p = in.permutation(m);
    ranks.assign(len, 0);
    for (std::int32_t j = 1; j <= m; ++j) ranks[static_cast<std::size_t>(j)] = p[j - 1] + 1;
    ranks.back() = m + 1;
    ranks.front() = in.integer();  // never read
  } else {
    xs = reals(in, len, mode == 1);
    ys = reals(in, len, mode == 1);
    ranks = integers(in, len);
  }
  Guarded<double> xval(xs, "xval"), yval(ys, "yval");
  Guarded<std::int32_t> yrank(ranks, "yrank");
  Guarded<std::int32_t> nv(std::vector<std::int32_t>{nval}, "nval");
  Guarded<double> u(reals(in, lengthOf(npts), false), "u");
  Guarded<double> v(reals(in, lengthOf(npts), false), "v");
  Guarded<std::int32_t> np(std::vector<std::int32_t>{npts}, "npts");
  Guarded<double> cop(std::vector<double>(lengthOf(npts), unwritten()), "cop");
  for (auto *g : {&xval, &yval, &u, &v}) g->freeze();
  yrank.freeze();
  nv.freeze();
  np.freeze();

  interpcopR(xval.data(), yval.data(), yrank.data(), nv.data(), u.data(), v.data(), np.data(),
             cop.data());

  for (auto *g : {&xval, &yval, &u, &v}) g->requireUnchanged();
  yrank.requireUnchanged();
  nv.requireUnchanged();
  np.requireUnchanged();
  for (std::size_t i = 0; i < cop.size(); ++i) require(!isUnwritten(cop[i]), "cop not written");
  std::string forms;
  for (const auto &form : testsupport::formsThatRun(cumulon_core::cornerCountingForms())) {
    forms += std::string(" ") + form.name;
    Guarded<double> got(std::vector<double>(lengthOf(npts), unwritten()), form.name);
    cumulon_core::interpcopRWith(form.fn, {xval.data(), xval.size()}, {yval.data(), yval.size()},
                                 {yrank.data(), yrank.size()}, nval, {u.data(), u.size()},
                                 {v.data(), v.size()}, npts, {got.data(), got.size()});
    require(
        cop.size() == 0 || std::memcmp(cop.data(), got.data(), sizeof(double) * cop.size()) == 0,
        form.name);
  }
  if (reachWanted())
    reach("nval=" + std::to_string(nval) + " npts=" + std::to_string(npts) +
          " mode=" + std::to_string(mode) + " forms:" + forms);
  return 0;
}
