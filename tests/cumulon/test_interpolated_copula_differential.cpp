// interpcopR against the plain evaluation kept here: the cascade taken row by row with a
// branch, yrank followed only after the X test holds, counts summed in steps of 1.0. The
// values must be the same bits for every point: inside the square, on the edge and corner
// cases, out of range, NaN and infinite coordinates, unsorted and NaN sample values, and
// ranks outside the vector. Seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "capture.h"
#include "forms_that_run.h"
#include "host_vector.h"
#include "interpolated_copula.h"

namespace {

using testsupport::HostVector;

constexpr std::uint64_t kSeed = 5150;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int32_t referenceFloor(double x) {
  const double f = std::floor(x);
  if (std::isnan(f) || f < -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (f >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

// The evaluation step by step (with the visit limit min(max(I, J) + 1, nval - 2) and the
// corner value 1.0 of this library; a rank outside 0 .. nval - 1 is never followed).
std::vector<double> reference(const std::vector<double> &xval, const std::vector<double> &yval,
                              const std::vector<int32_t> &yrank, int32_t nval,
                              const std::vector<double> &u, const std::vector<double> &v,
                              std::vector<double> cop) {
  const auto npts = static_cast<int32_t>(u.size());
  if (nval < 3) {
    for (int32_t i = 0; i < npts; ++i) cop[i] = kNaN;
    return cop;
  }
  const auto yNotAbove = [&](int32_t j, double t) {
    const int32_t r = yrank[j];
    if (r < 0 || r >= nval) return false;
    return !(yval[r] > t);
  };
  const int32_t last = nval - 1;
  const double ncell = nval - 2;
  const double step = 1.0 / ncell;
  for (int32_t i = 0; i < npts; ++i) {
    const double ui = u[i], vi = v[i];
    const int32_t I = referenceFloor(ui * ncell), J = referenceFloor(vi * ncell);
    if (I < 0 || I > last || J < 0 || J > last) {
      cop[i] = kNaN;
      continue;
    }
    const double dI = I, dJ = J;
    double r;
    if (I == last && J == last) {
      r = ncell;
    } else if (I == last) {
      double c0 = 0.0, c1 = 0.0;
      for (int32_t j = 1; j <= last; ++j) {
        if (yNotAbove(j, yval[J])) {
          c0 += 1.0;
          c1 += 1.0;
        } else if (yNotAbove(j, yval[J + 1])) {
          c1 += 1.0;
        }
      }
      r = (((dJ + 1.0) * step - vi) * c0 + (vi - dJ * step) * c1) / step;
    } else if (J == last) {
      double c0 = 0.0, c1 = 0.0;
      for (int32_t j = 1; j <= last; ++j) {
        if (!(xval[j] > xval[I])) {
          c0 += 1.0;
          c1 += 1.0;
        } else if (!(xval[j] > xval[I + 1])) {
          c1 += 1.0;
        }
      }
      r = (((dI + 1.0) * step - ui) * c0 + (ui - dI * step) * c1) / step;
    } else {
      const int32_t jLast = std::min(std::max(I, J) + 1, nval - 2);
      double c00 = 0.0, c10 = 0.0, c01 = 0.0, c11 = 0.0;
      for (int32_t j = 1; j <= jLast; ++j) {
        const double x = xval[j];
        if (!(x > xval[I]) && yNotAbove(j, yval[J])) {
          c00 += 1.0;
          c10 += 1.0;
          c01 += 1.0;
          c11 += 1.0;
        } else if (!(x > xval[I]) && yNotAbove(j, yval[J + 1])) {
          c01 += 1.0;
          c11 += 1.0;
        } else if (!(x > xval[I + 1]) && yNotAbove(j, yval[J])) {
          c10 += 1.0;
          c11 += 1.0;
        } else if (!(x > xval[I + 1]) && yNotAbove(j, yval[J + 1])) {
          c11 += 1.0;
        }
      }
      const double du0 = ui - dI * step, du1 = ui - (dI + 1.0) * step;
      const double dv0 = vi - dJ * step, dv1 = vi - (dJ + 1.0) * step;
      const double t1 = (du1 * c00) * dv1;
      const double t2 = ((-c10) * du0) * dv1;
      const double t3 = (du0 * c11) * dv0;
      const double t4 = ((-c01) * du1) * dv0;
      const double divisor = step * step;
      r = (((t1 + t2) + t3) + t4) / divisor;
    }
    cop[i] = r / ncell;
  }
  return cop;
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A sample layout of one kind: 0 the expected layout (sorted, framed, a permutation of
// ranks), 1 the same with ties, 2 unsorted values with NaN and infinities, 3 ranks that
// leave the vector now and then.
struct Layout {
  std::vector<double> xval, yval;
  std::vector<int32_t> yrank;
};

Layout layout(std::mt19937_64 &rng, int32_t nval, int kind) {
  Layout l{std::vector<double>(nval), std::vector<double>(nval), std::vector<int32_t>(nval)};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t j = 0; j < nval; ++j) {
    l.xval[j] = kind == 1 ? std::floor(unit(rng) * 4.0) / 4.0 : unit(rng);
    l.yval[j] = kind == 1 ? std::floor(unit(rng) * 4.0) / 4.0 : unit(rng);
  }
  if (kind != 2) {
    std::sort(l.xval.begin() + 1, l.xval.end() - 1);
    std::sort(l.yval.begin() + 1, l.yval.end() - 1);
    l.xval.front() = l.yval.front() = 0.0;
    l.xval.back() = l.yval.back() = 1.0;
  } else {
    const double odd[] = {kNaN, kInf, -kInf, 0.5};
    for (int32_t j = 0; j < nval; ++j) {
      if (rng() % 7 == 0) l.xval[j] = odd[rng() % 4];
      if (rng() % 7 == 0) l.yval[j] = odd[rng() % 4];
    }
  }
  std::iota(l.yrank.begin(), l.yrank.end(), 0);
  std::shuffle(l.yrank.begin() + 1, l.yrank.end() - 1, rng);
  if (kind == 3)
    for (auto &r : l.yrank)
      if (rng() % 5 == 0) r = rng() % 2 == 0 ? -1 - static_cast<int32_t>(rng() % 3) : nval + 7;
  return l;
}

double coordinate(std::mt19937_64 &rng, int32_t ncell) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double step = 1.0 / ncell;
  switch (rng() % 10) {
    case 0:
      return static_cast<double>(rng() % (ncell + 1)) * step;  // on a grid line
    case 1:
      return 1.0 + step + unit(rng) * step;  // the closing cell
    case 2:
      return rng() % 2 == 0 ? -0.01 : 1.0 + 2.5 * step;  // out of range
    case 3: {
      const double odd[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1.0};
      return odd[rng() % 6];
    }
    default:
      return unit(rng);
  }
}

TEST(InterpolatedCopulaDifferential, SameBitsAsTheBranchingCascade) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const auto forms = testsupport::formsThatRun(cumulon_core::cornerCountingForms());
  for (const auto &form : forms) std::printf("form %s\n", form.name);
  for (int round = 0; round < 600; ++round) {
    const auto nval = static_cast<int32_t>(
        round % 50 == 0 ? rng() % 3 : 3 + rng() % (round % 10 == 0 ? 300 : 40));
    const int kind = round % 4;
    const Layout l = layout(rng, std::max<int32_t>(nval, 2), kind);
    const std::size_t npts = rng() % 40;
    std::vector<double> u(npts), v(npts);
    for (std::size_t i = 0; i < npts; ++i) {
      u[i] = coordinate(rng, std::max(nval - 2, 1));
      v[i] = coordinate(rng, std::max(nval - 2, 1));
    }
    const std::vector<double> passed(npts, 777.0);
    const auto expected = reference(l.xval, l.yval, l.yrank, nval, u, v, passed);

    for (const auto &form : forms) {
      HostVector<double> xv(l.xval), yv(l.yval), pu(u), pv(v), cop(passed);
      HostVector<int32_t> yr(l.yrank);
      const auto held = static_cast<std::size_t>(nval > 0 ? nval : 0);
      testsupport::captureStreams([&] {
        cumulon_core::interpcopRWith(form.fn, {xv.data(), held}, {yv.data(), held},
                                     {yr.data(), held}, nval, {pu.data(), npts}, {pv.data(), npts},
                                     static_cast<int32_t>(npts), {cop.data(), npts});
      });
      ASSERT_TRUE(xv.intact() && yv.intact() && yr.intact() && pu.intact() && pv.intact() &&
                  cop.intact())
          << form.name << ", round " << round;
      const auto got = cop.values();
      for (std::size_t i = 0; i < npts; ++i)
        ASSERT_TRUE(sameBits(got[i], expected[i]))
            << form.name << ", round " << round << ", kind " << kind << ", nval " << nval
            << ", point (" << u[i] << ", " << v[i] << "): " << got[i] << " against " << expected[i];
    }
  }
}

// Ranks at the ends of their range at positions j >= 1, where the vector forms read them: 0 and
// nval - 1 (legal, followed) and nval exactly (the first one outside, never followed, which
// must not read yval[nval]). Sizes on both sides of each width's body and tail, points in the
// interior and on both edges, where the second coordinate is gathered.
TEST(InterpolatedCopulaDifferential, RanksAtTheEndsOfTheirRange) {
  std::mt19937_64 rng(kSeed + 1);
  const auto forms = testsupport::formsThatRun(cumulon_core::cornerCountingForms());
  for (int round = 0; round < 300; ++round) {
    const auto nval = static_cast<int32_t>(3 + round % 37);
    Layout l = layout(rng, nval, round % 2);
    for (int32_t j = 1; j < nval; ++j) {
      const int32_t ends[] = {0, nval - 1, nval, l.yrank[j]};
      l.yrank[j] = ends[rng() % 4];
    }
    const double step = 1.0 / (nval - 2);
    std::vector<double> u, v;
    for (int p = 0; p < 12; ++p) {
      u.push_back(p % 3 == 0 ? 1.0 + step / 2 : coordinate(rng, nval - 2));  // I = nval - 1
      v.push_back(p % 3 == 1 ? 1.0 + step / 2 : coordinate(rng, nval - 2));  // J = nval - 1
    }
    const std::vector<double> passed(u.size(), 777.0);
    const auto expected = reference(l.xval, l.yval, l.yrank, nval, u, v, passed);
    for (const auto &form : forms) {
      HostVector<double> xv(l.xval), yv(l.yval), pu(u), pv(v), cop(passed);
      HostVector<int32_t> yr(l.yrank);
      const auto held = static_cast<std::size_t>(nval);
      testsupport::captureStreams([&] {
        cumulon_core::interpcopRWith(form.fn, {xv.data(), held}, {yv.data(), held},
                                     {yr.data(), held}, nval, {pu.data(), u.size()},
                                     {pv.data(), v.size()}, static_cast<int32_t>(u.size()),
                                     {cop.data(), u.size()});
      });
      ASSERT_TRUE(xv.intact() && yv.intact() && yr.intact() && cop.intact()) << form.name;
      const auto got = cop.values();
      for (std::size_t i = 0; i < u.size(); ++i)
        ASSERT_TRUE(sameBits(got[i], expected[i]))
            << form.name << ", round " << round << ", nval " << nval << ", point (" << u[i]
            << ", " << v[i] << "): " << got[i] << " against " << expected[i];
    }
  }
}

}  // namespace
