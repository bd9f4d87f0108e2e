// inverseDerivPhiBB: safeguarded Newton inversion of a BB generator's first derivative.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "bb_family_table.h"
#include "bb_inversion.h"
#include "bb_single_derivatives.h"
#include "cumulon.h"
#include "host_vector.h"

namespace {

using testsupport::HostVector;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

struct Settings {
  int32_t family = 1;
  double delta = 2.0, theta = 1.0;
  double tolStep = 1e-10, tolResid = 1e-10;
  int32_t maxIter = 100;
};

struct Outcome {
  std::vector<double> solution;
  std::vector<int32_t> status, passes;
};

// One call through the core with exactly-sized vectors; the pass counts come back too.
Outcome solve(const std::vector<double> &targets, const Settings &s) {
  HostVector<double> target(targets), solution(targets.size(), -7.0);
  HostVector<int32_t> status(targets.size(), -7), passes(targets.size(), -7);
  const auto n = static_cast<int32_t>(targets.size());
  cumulon_core::inverseDerivPhiBB({target.data(), target.size()}, n, s.delta, s.theta,
                                  {solution.data(), solution.size()}, s.family, s.tolStep,
                                  s.tolResid, s.maxIter, {status.data(), status.size()},
                                  {passes.data(), passes.size()});
  EXPECT_TRUE(target.intact() && solution.intact() && status.intact() && passes.intact());
  return {solution.values(), status.values(), passes.values()};
}

Settings with(void (*edit)(Settings &)) {
  Settings s;
  edit(s);
  return s;
}

struct Case {
  const char *name;
  std::vector<double> targets;
  Settings settings;
  std::vector<double> solution;  // exact
  std::vector<int32_t> status, passes;
};

// BB1 with delta = 2, theta = 1 unless a case says otherwise: phi'(0.5) = -8,
// phi'(0.05) = -15200, and phi' < 0 on (0, 1).
// clang-format off
const std::vector<Case> kCases = {
    {"target met at the start: one pass", {-8}, {}, {0.5}, {1}, {1}},
    {"same with maxIter 1: the limit wins", {-8}, with([](Settings &s) { s.maxIter = 1; }),
     {0.5}, {0}, {1}},
    {"maxIter 0: no pass", {-8, -15200, 100}, with([](Settings &s) { s.maxIter = 0; }),
     {0.5, 0.5, 0.5}, {0, 0, 0}, {0, 0, 0}},
    {"maxIter negative: no pass", {-8}, with([](Settings &s) { s.maxIter = kIntMin; }),
     {0.5}, {0}, {0}},
    {"no pass, both tolerances met", {-8, 3},
     with([](Settings &s) { s.tolStep = s.tolResid = 2; }), {0.5, 0.5}, {1, 1}, {0, 0}},
    {"no pass, step tolerance met", {-8},
     with([](Settings &s) { s.tolStep = 2, s.tolResid = 0.5; }), {0.5}, {2}, {0}},
    {"no pass, residual tolerance met only", {-8},
     with([](Settings &s) { s.tolStep = 0.5, s.tolResid = 2; }), {0.5}, {3}, {0}},
    {"no pass, magnitudes equal to the tolerances", {-8},
     with([](Settings &s) { s.tolStep = 1, s.tolResid = 1; }), {0.5}, {3}, {0}},
    {"NaN step tolerance: no pass, counts as met", {-8},
     with([](Settings &s) { s.tolStep = kNaN; }), {0.5}, {2}, {0}},
    {"NaN residual tolerance: no pass, counts as met", {-8},
     with([](Settings &s) { s.tolResid = kNaN; }), {0.5}, {3}, {0}},
    {"upper pull-back: no solution, t creeps to 1", {100}, {}, {1.0 - 0x1p-34}, {2}, {33}},
    {"NaN target then a normal one: halved start carried", {kNaN, -8}, {}, {0.25, 0.5},
     {3, 1}, {1, 8}},
    {"NaN target, halving step below tolStep", {kNaN},
     with([](Settings &s) { s.tolStep = 0.5; }), {0.25}, {1}, {1}},
    {"NaN target with maxIter 1", {kNaN}, with([](Settings &s) { s.maxIter = 1; }), {0.25},
     {0}, {1}},
    // The upper pull-back is (1 - t) / 2 + t, not (1 + t) / 2: from t >= 1/2 the two are the
    // same single rounding (1 - t is exact there), but from a t below 1/2, where 1 - t rounds,
    // they differ in the last bit about one time in four. Each start here is below 1/2 and
    // is one where they differ: one pull-back from a carried start, and a path that swings
    // below 1/2 and is pulled back from there pass after pass.
    {"upper pull-back from a carried start below 1/2", {-20, 100},
     with([](Settings &s) { s.delta = 1, s.theta = 2, s.maxIter = 1; }),
     {0x1.d555555555555p-2, 0x1.7555555555556p-1}, {0, 0}, {1, 1}},
    {"upper pull-backs from below 1/2, pass after pass", {-8, 100},
     with([](Settings &s) { s.delta = 0.5, s.theta = 1.5; }),
     {0x1.1471e4b053dc3p-2, 0x1.6db6db6db6db6p-1}, {1, 0}, {6, 100}},
    {"the same path cut after two passes", {-0.5, 8},
     with([](Settings &s) { s.delta = 0.5, s.theta = 1.5, s.maxIter = 2; }),
     {0x1.a09f7a7c51df5p-2, 0x1.b413ef4f8a3bfp-1}, {0, 0}, {2, 2}},
};
// clang-format on

TEST(InverseDerivPhiBB, CaseTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome o = solve(c.targets, c.settings);
    EXPECT_EQ(o.solution, c.solution);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.passes, c.passes);
  }
}

// The Newton paths of BB1 (delta = 2, theta = 1) from t = 0.5, observed pass by pass by
// capping maxIter: each capped call stops with status 0 at the iterate after that pass.
TEST(InverseDerivPhiBB, PullBackPaths) {
  struct Step {
    double target;
    int32_t maxIter;
    double t;
  };
  const Step steps[] = {
      // Lower: the first candidate, 0.5 - 15192 / 64 = -236.875, is pulled back to t / 2,
      // and so are the next two.
      {-15200, 1, 0.25},
      {-15200, 2, 0.125},
      {-15200, 3, 0.0625},
      // Upper: phi' < 0 < 100, so every candidate lies above 1 (the first is 35/16) and t
      // moves halfway to 1.
      {100, 1, 0.75},
      {100, 2, 0.875},
      {100, 3, 0.9375},
  };
  for (const Step &s : steps) {
    Settings settings;
    settings.maxIter = s.maxIter;
    const Outcome o = solve({s.target}, settings);
    EXPECT_EQ(o.solution[0], s.t) << s.target << " after " << s.maxIter;
    EXPECT_EQ(o.status[0], 0);
    EXPECT_EQ(o.passes[0], s.maxIter);
  }
}

// The lower pull-back and then Newton steps reach phi'^-1(-15200) = 0.05 in 9 passes; the
// last step is tiny but R was measured before it, so only the step test is met. A second
// target starts from where the first ended: from 0.05, -8 takes 14 passes (alone, 1).
TEST(InverseDerivPhiBB, CarriedStartBetweenTargets) {
  const Outcome alone = solve({-15200}, {});
  EXPECT_NEAR(alone.solution[0], 0.05, 1e-17);
  EXPECT_EQ(alone.status[0], 2);
  EXPECT_EQ(alone.passes[0], 9);

  const Outcome both = solve({-15200, -8}, {});
  EXPECT_EQ(both.solution[0], alone.solution[0]);
  EXPECT_EQ(both.passes[0], 9);
  EXPECT_NEAR(both.solution[1], 0.5, 1e-16);
  EXPECT_EQ(both.passes[1], 14);
  EXPECT_TRUE(both.status[1] == 1 || both.status[1] == 2) << both.status[1];

  // And a third call shows nothing survives: the next call starts from 0.5 again.
  EXPECT_EQ(solve({-8}, {}).passes[0], 1);
}

// Codes without a derivative pair: one pass that moves nothing and puts the count past the
// limit, so every target gets status 0 and the untouched start 0.5. maxIter + 10 saturates
// near INT32_MAX instead of overflowing, and the status stays 0 there too.
TEST(InverseDerivPhiBB, UnsupportedFamilyCodes) {
  for (int32_t family : {0, 4, 5, 8, -1, kIntMin, kIntMax})
    for (int32_t maxIter : {1, 100, kIntMax - 10, kIntMax - 9, kIntMax}) {
      Settings s;
      s.family = family;
      s.maxIter = maxIter;
      const Outcome o = solve({-8, kNaN, 100}, s);
      EXPECT_EQ(o.solution, std::vector<double>({0.5, 0.5, 0.5})) << family << " " << maxIter;
      EXPECT_EQ(o.status, std::vector<int32_t>({0, 0, 0})) << family << " " << maxIter;
      EXPECT_EQ(o.passes, std::vector<int32_t>({1, 1, 1})) << family << " " << maxIter;
    }
}

// Through the export: every scalar read from its pointer, both outputs written per target.
TEST(InverseDerivPhiBB, ExportPassesItsArgumentsThrough) {
  HostVector<double> target({-15200, -8}), solution(2, -1.0);
  HostVector<double> delta({2.0}), theta({1.0}), tolStep({1e-10}), tolResid({1e-10});
  HostVector<int32_t> ntarget({2}), family({1}), maxIter({100}), status(2, -1);
  ::inverseDerivPhiBB(target.data(), ntarget.data(), delta.data(), theta.data(), solution.data(),
                      family.data(), tolStep.data(), tolResid.data(), maxIter.data(),
                      status.data());
  const Outcome core = solve({-15200, -8}, {});
  EXPECT_EQ(solution.values(), core.solution);
  EXPECT_EQ(status.values(), core.status);
  EXPECT_TRUE(target.intact() && solution.intact() && status.intact());
}

// Unequal tolerances through the export: each reaches the core in its own place. The settings
// are chosen so that swapping the two changes the outcome.
TEST(InverseDerivPhiBB, ExportKeepsTheTwoTolerancesApart) {
  const std::vector<double> targets{-15200, -8, -3};
  const auto core = [&](double step, double resid) {
    Settings s;
    s.tolStep = step;
    s.tolResid = resid;
    return solve(targets, s);
  };
  const double loose = 1e-2, tight = 1e-13;
  const Outcome a = core(loose, tight), b = core(tight, loose);
  ASSERT_TRUE(a.status != b.status || a.solution != b.solution)
      << "the case does not tell them apart";
  for (const auto &[step, resid, want] :
       {std::tuple{loose, tight, &a}, std::tuple{tight, loose, &b}}) {
    HostVector<double> target(targets), solution(targets.size(), -1.0);
    HostVector<double> delta({2.0}), theta({1.0}), tolStep({step}), tolResid({resid});
    HostVector<int32_t> ntarget({3}), family({1}), maxIter({100}), status(targets.size(), -1);
    ::inverseDerivPhiBB(target.data(), ntarget.data(), delta.data(), theta.data(), solution.data(),
                        family.data(), tolStep.data(), tolResid.data(), maxIter.data(),
                        status.data());
    EXPECT_EQ(solution.values(), want->solution) << "tolStep " << step << ", tolResid " << resid;
    EXPECT_EQ(status.values(), want->status) << "tolStep " << step << ", tolResid " << resid;
  }
}

TEST(InverseDerivPhiBB, NoTargetsWriteNothing) {
  for (int32_t n : {0, -1, kIntMin}) {
    HostVector<double> none(0);
    HostVector<int32_t> noStatus(0);
    cumulon_core::inverseDerivPhiBB({}, n, 2.0, 1.0, {none.data(), 0}, 1, 1e-10, 1e-10, 100,
                                    {noStatus.data(), 0});
    EXPECT_TRUE(none.intact() && noStatus.intact());
  }
}

// Every supported code reaches its own family's root: t* drawn at random, y = phi'(t*) of
// that family, a solve from 0.5 recovers t*. A code wired to the wrong pair of derivatives,
// or the two derivatives of different families, fails here. The roots lie right of the
// start: phi' is increasing and concave, so Newton then climbs to the root without
// overshooting (a root left of 0.5 can send the first step into BB2's steep end near 0, from
// where 100 passes do not suffice). Each target gets its own call, from 0.5.
TEST(InverseDerivPhiBB, EveryFamilyFindsItsRoot) {
  struct Family {
    int32_t code;
    double (*d1)(double, double, double);
    double delta, theta;
  };
  const Family families[] = {
      {1, cumulon_core::derivPhiBB1, 1.7, 0.8}, {2, cumulon_core::derivPhiBB2, 0.9, 1.2},
      {3, cumulon_core::derivPhiBB3, 1.3, 1.6}, {6, cumulon_core::derivPhiBB6, 2.1, 1.4},
      {7, cumulon_core::derivPhiBB7, 1.1, 2.3},
  };
  // Every family of the table has its case here.
  for (const cumulon_core::BbFamily &row : cumulon_core::kBbFamilies) {
    int cases = 0;
    for (const Family &f : families) cases += f.code == row.code ? 1 : 0;
    EXPECT_EQ(cases, 1) << row.name;
  }
  ASSERT_EQ(std::size(families), std::size(cumulon_core::kBbFamilies));
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0.5, 0.9);
  for (const Family &f : families) {
    Settings s;
    s.family = f.code;
    s.delta = f.delta;
    s.theta = f.theta;
    s.tolStep = s.tolResid = 1e-12;
    for (int k = 0; k < 20; ++k) {
      const double root = unit(gen);
      const Outcome o = solve({f.d1(root, f.delta, f.theta)}, s);
      EXPECT_NEAR(o.solution[0], root, 1e-10) << "BB" << f.code << " seed " << seed;
      EXPECT_NE(o.status[0], 0) << "BB" << f.code << " seed " << seed;
    }
  }
}

}  // namespace
