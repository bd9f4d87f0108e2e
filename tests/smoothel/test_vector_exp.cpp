// The exp replica against the C library's exp, bit for bit: the self-check's choice in this
// process, then the chosen form over the kernel's arguments and every boundary region of the
// algorithm. CTest runs this file twice on Linux, the second time with glibc switched to its
// build without FMA (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2), so both forms are shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "kreg_simd.h"
#include "vector_exp.h"

namespace {

using smoothel::ExpForm;

constexpr std::uint64_t kSeed = 20261221;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The form the self-check must choose here, where that is known: glibc on x86-64 runs its FMA
// build on a processor with FMA and AVX2 unless the tunables mask either; a Windows C library
// matches neither form. Elsewhere (other C libraries, no AVX2) no claim is made.
std::optional<ExpForm> expectedForm() {
#if defined(__GLIBC__) && defined(__x86_64__)
  const auto *avx2 = smoothel::kregPairForm("avx2");
  if (avx2 == nullptr || !common::runsHere(*avx2)) return std::nullopt;
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  const bool masked = tunables != nullptr && (std::strstr(tunables, "-AVX2") != nullptr ||
                                              std::strstr(tunables, "-FMA") != nullptr);
  return masked ? ExpForm::plainReplica : ExpForm::fusedReplica;
#elif defined(_WIN32)
  return ExpForm::scalarCall;
#else
  return std::nullopt;
#endif
}

// The C library's exp through a volatile pointer: never folded by the compiler.
double (*volatile libraryExp)(double) = [](double x) { return std::exp(x); };

// The kernel's arguments -0.5 * t: t uniform over [0, 1100) (the replica's whole range and
// past it) and spread over many scales down to 1e-20.
std::vector<double> kernelArguments(std::mt19937_64 &rng) {
  std::vector<double> args;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 2000000; ++i) args.push_back(-0.5 * (1100.0 * unit(rng)));
  for (int i = 0; i < 1000000; ++i) args.push_back(-0.5 * std::pow(10.0, -20.0 + 23.3 * unit(rng)));
  return args;
}

// The C library's special range, where the scale is rescaled: uniform over [-746, -512]
// (to past the last nonzero result) and [512, 710] (to past overflow).
std::vector<double> specialRangeArguments(std::mt19937_64 &rng) {
  std::vector<double> args;
  std::uniform_real_distribution<double> below(-746.0, -512.0), above(512.0, 710.0);
  for (int i = 0; i < 2000000; ++i) args.push_back(below(rng));
  for (int i = 0; i < 1000000; ++i) args.push_back(above(rng));
  return args;
}

// Every region where the algorithm changes course or its result changes kind: the edges of
// the tiny range and of the main range on both sides, the first subnormal results near -708,
// the last nonzero near -745, overflow near 709, |x| = 1024; each as a walk of consecutive
// doubles and a spread of nearby values. Then zeros, subnormal and huge arguments,
// infinities, NaNs, and arbitrary bit patterns.
std::vector<double> boundaryArguments(std::mt19937_64 &rng) {
  std::vector<double> args;
  const double centres[] = {0x1p-54,          512.0, 708.3964185322641, 745.1332191019411,
                            709.782712893384, 1024.0};
  std::uniform_real_distribution<double> nearby(-1.0, 1.0);
  for (double c : centres)
    for (double sign : {1.0, -1.0}) {
      const double centre = sign * c;
      double up = centre, down = centre;
      for (int i = 0; i < 2000; ++i) {
        args.push_back(up);
        args.push_back(down);
        up = std::nextafter(up, kInf);
        down = std::nextafter(down, -kInf);
      }
      for (int i = 0; i < 20000; ++i) args.push_back(centre + nearby(rng) * (c < 1.0 ? c : 1.0));
    }
  const double specials[] = {0.0,
                             -0.0,
                             0x1p-1074,
                             -0x1p-1074,
                             0x1p-1022,
                             -0x1p-1022,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             kInf,
                             -kInf,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::signaling_NaN(),
                             -std::numeric_limits<double>::signaling_NaN()};
  for (double v : specials) args.push_back(v);
  // Below 2^-54 the C library returns 1 + x by a branch of its own, the replica by its usual
  // sequence: tiny and subnormal arguments of every scale, both signs.
  std::uniform_real_distribution<double> exponent(-1074.0, -54.0);
  for (int i = 0; i < 50000; ++i) args.push_back((i % 2 ? 1.0 : -1.0) * std::exp2(exponent(rng)));
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    args.push_back(v);
  }
  return args;
}

// How many arguments the replica of `form` gives other bits than exp() on; the first few
// are printed.
std::size_t mismatches(ExpForm form, const std::vector<double> &args, bool print) {
  std::vector<double> got(args.size());
  EXPECT_TRUE(smoothel::expReplica(form, args.data(), got.data(), args.size()));
  std::size_t count = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const double want = libraryExp(args[i]);
    if (std::memcmp(&want, &got[i], sizeof want) == 0) continue;
    if (print && count < 5)
      std::printf("  exp(%a): replica %a, the C library %a\n", args[i], got[i], want);
    ++count;
  }
  return count;
}

TEST(VectorExp, TheSelfCheckChoosesTheRunningLibrarysForm) {
  const ExpForm chosen = smoothel::vectorExpForm();
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  std::printf("exp form: %s (GLIBC_TUNABLES=%s)\n", smoothel::expFormName(chosen),
              tunables != nullptr ? tunables : "");
  if (const auto expected = expectedForm()) {
    EXPECT_EQ(chosen, *expected) << smoothel::expFormName(chosen);
  }
  // Once chosen, the same answer for every caller.
  EXPECT_EQ(smoothel::vectorExpForm(), chosen);
}

TEST(VectorExp, TheChosenReplicaGivesTheLibrarysBitsEverywhere) {
  const ExpForm chosen = smoothel::vectorExpForm();
  if (chosen == ExpForm::scalarCall) GTEST_SKIP() << "no replica runs here: the scalar call";
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  EXPECT_EQ(mismatches(chosen, kernelArguments(rng), true), 0u);
  EXPECT_EQ(mismatches(chosen, specialRangeArguments(rng), true), 0u);
  EXPECT_EQ(mismatches(chosen, boundaryArguments(rng), true), 0u);
}

// The other form is not the C library's here: it must give other bits on some of the kernel's
// arguments (about 1 in 2,100), or the self-check and the test above could not tell the
// forms apart.
TEST(VectorExp, TheOtherFormDiffersOnTheKernelsArguments) {
  const ExpForm chosen = smoothel::vectorExpForm();
  if (chosen == ExpForm::scalarCall) GTEST_SKIP() << "no replica runs here: the scalar call";
  const ExpForm other =
      chosen == ExpForm::fusedReplica ? ExpForm::plainReplica : ExpForm::fusedReplica;
  std::mt19937_64 rng(kSeed);
  const std::size_t count = mismatches(other, kernelArguments(rng), false);
  std::printf("%s: %zu of 3000000 differ\n", smoothel::expFormName(other), count);
  EXPECT_GT(count, 100u);
}

TEST(VectorExp, WithoutAReplicaNothingIsWritten) {
  double in = 1.0, out = -1.0;
  EXPECT_FALSE(smoothel::expReplica(ExpForm::scalarCall, &in, &out, 1));
  EXPECT_EQ(out, -1.0);
}

}  // namespace
