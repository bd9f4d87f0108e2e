#include "vector_exp.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "kreg_simd.h"
#include "vector_exp_lanes.h"

namespace smoothel {
namespace {

// The replica of `form` on the pair loop's form named `isa` ("avx2" or "avx512"), or false
// when that pair does not exist here.
bool replicaOn([[maybe_unused]] std::string_view isa, [[maybe_unused]] ExpForm form,
               [[maybe_unused]] const double *in, [[maybe_unused]] double *out,
               [[maybe_unused]] std::size_t n) {
#if defined(VECTOR_EXP_X86)
  if (form == ExpForm::scalarCall) return false;
  const auto *pairForm = kregPairForm(isa);
  if (pairForm == nullptr || !common::runsHere(*pairForm)) return false;
  const bool fused = form == ExpForm::fusedReplica;
  if (isa == "avx2") {
    (fused ? avx2::expOnArray<true> : avx2::expOnArray<false>)(in, out, n);
    return true;
  }
  if (isa == "avx512") {
    (fused ? avx512::expOnArray<true> : avx512::expOnArray<false>)(in, out, n);
    return true;
  }
#endif
  return false;
}

// Arguments on which glibc's two builds of exp differ (one in about 2,100 does), so that a
// wrong form cannot pass the check: found by running both replicas over random kernel
// arguments (t in [0, 40) and [40, 1024), some negative) and keeping those where they
// differ, each then checked against glibc 2.36 in both builds (GLIBC_TUNABLES=
// glibc.cpu.hwcaps=-AVX2 or -FMA selects the plain one): the fused form matched the FMA
// build, the plain form the other, on every one.
constexpr double kFormsDiffer[] = {
    -0x1.97067f098bd73p+0, -0x1.0b0a828dc6403p+2, -0x1.16cb267c7f11ep+2,
    -0x1.829c9999ccd7cp+2, -0x1.0889ebe756b16p+3, -0x1.f21859e25c3bcp-4,
    -0x1.6e8afb46d3acp-4,  -0x1.1779bac3812b6p+4, -0x1.9bc791130ea6cp+3,
    -0x1.f66c6fe22dac4p+3, -0x1.08395b342572cp-7, -0x1.e41dca495c288p-1,
    -0x1.a1a349a28d537p-6, -0x1.3a34f70941452p+2, -0x1.ba76ec73be68dp-9,
    -0x1.17eee1a0cb122p+3, -0x1.02acf52a28e87p-8, 0x1.4eeee80ea3bb2p+0,
    -0x1.317ee504b574ap-8, -0x1.db490b2c427ccp+1, -0x1.22bc8056380eep+4,
    -0x1.cb798c1dfcee3p-3, -0x1.f250a105c4ef4p+0, -0x1.92497a9e0b418p+3,
    -0x1.5ae6aba57624ep+8, -0x1.1ea5a3f89386p+7,  -0x1.572b38f7fa0c3p+8,
    -0x1.e32e6a172b452p+8, -0x1.7ac12bf6c45e5p+8, -0x1.a93359ce7be04p+8,
    -0x1.ae8e15e584ea7p+7, 0x1.40c716b5857ccp+4

};

// Arguments of the special range on which the two builds differ (first row: below zero,
// second: above), then ones on which the FMA build differs from a fused form that also
// fused, below zero, y = scale + scale * tmp (third and fourth rows, the fourth with
// subnormal results) or lo (fifth row; the last of the fourth too): found by running the
// candidates over millions of arguments in [-746, -512] and [512, 710] against glibc 2.36 in
// both builds.
constexpr double kSpecialFormsDiffer[] = {
    -0x1.3ac82d0a5cf9ep+9, -0x1.5d8da7a3f5049p+9, -0x1.5446e1f8b7f3bp+9,
    0x1.43f428aa933dbp+9,  0x1.3fdf3b30247bp+9,   0x1.2d1f394c3d3b2p+9,
    -0x1.59fc120ee7546p+9, -0x1.2c2e0cc885fefp+9, -0x1.3e8a7ae13042ap+9,
    -0x1.622aec03c59b3p+9, -0x1.622ae1830b68ep+9, -0x1.623f6462363fep+9,
    -0x1.623b7c41ff969p+9, -0x1.623b7ae08f6f5p+9,
};

// The edges of both ranges and of the tiny range on both sides, the kernel's own arguments
// from t = 0 to beyond the last nonzero result, a sweep of the special range above zero, and
// the early returns (so the mixed registers are checked too).
std::size_t checkArguments(double *args, std::size_t capacity) {
  std::size_t n = 0;
  auto add = [&](double v) {
    if (n < capacity) args[n++] = v;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double x : kFormsDiffer) add(x);
  for (double x : kSpecialFormsDiffer) add(x);
  // 512 and 1024 end the main and the special range; subnormal results begin below
  // -708.3964185322641, zero ones below -745.1332191019411; inf above 709.782712893384.
  for (double edge : {0x1p-54, 512.0, 1.0, 0x1p-7, 0x1.62e42fefa39efp-9, 0.5, 708.0,
                      708.3964185322641, 709.782712893384, 745.1332191019411, 1024.0})
    for (double sign : {1.0, -1.0}) {
      const double v = sign * edge;
      add(v);
      add(std::nextafter(v, 0.0));
      add(std::nextafter(v, sign * kInf));
    }
  const std::uint64_t nanBits = 0xFFF4000000000123;  // a negative signalling NaN with a payload
  double signalling;
  std::memcpy(&signalling, &nanBits, sizeof signalling);
  for (double v : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                   -std::numeric_limits<double>::quiet_NaN(), signalling, kInf, -kInf,
                   std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()})
    add(v);
  // -0.5 * t for t on a grid of [0, 1500): the kernel's range, to past the last nonzero
  // result (t near 1490).
  for (int i = 0; i < 1500; ++i) add(-0.5 * (static_cast<double>(i) * 1.0009765625 + 0.001953125));
  for (int i = 0; i < 200; ++i) add(512.0 + static_cast<double>(i) * 0.99951171875);
  return n;
}

// Called through a volatile pointer so that the compiler cannot fold a call on a constant
// argument (its own correctly rounded exp is not the C library's).
double (*volatile libraryExp)(double) = [](double x) { return std::exp(x); };

bool matchesEverywhere(ExpForm form) {
  constexpr std::size_t kCapacity = 2048;  // 1,821 used
  double args[kCapacity];
  double got[kCapacity];
  const std::size_t n = checkArguments(args, kCapacity);
  bool someIsa = false;
  for (std::string_view isa : {"avx2", "avx512"}) {
    if (!replicaOn(isa, form, args, got, n)) continue;
    someIsa = true;
    for (std::size_t i = 0; i < n; ++i) {
      const double want = libraryExp(args[i]);
      if (std::memcmp(&want, &got[i], sizeof want) != 0) return false;
    }
  }
  return someIsa;
}

ExpForm checkForms() {
  for (ExpForm form : {ExpForm::fusedReplica, ExpForm::plainReplica})
    if (matchesEverywhere(form)) return form;
  return ExpForm::scalarCall;
}

}  // namespace

const char *expFormName(ExpForm form) {
  switch (form) {
    case ExpForm::fusedReplica:
      return "fused replica";
    case ExpForm::plainReplica:
      return "plain replica";
    case ExpForm::scalarCall:
      break;
  }
  return "scalar call";
}

ExpForm vectorExpForm() {
  static const ExpForm form = checkForms();
  return form;
}

bool expReplica(ExpForm form, const double *in, double *out, std::size_t n) {
  return replicaOn("avx512", form, in, out, n) || replicaOn("avx2", form, in, out, n);
}

}  // namespace smoothel
