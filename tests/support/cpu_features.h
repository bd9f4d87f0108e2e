// What this processor and its operating system run, read straight from CPUID and XGETBV: an
// account independent of the compiler's __builtin_cpu_supports, which the libraries' dispatch
// uses, so that a test can check the dispatch against it.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define TESTSUPPORT_X86 1
#endif

namespace testsupport {

struct CpuFeatures {
  bool sse2 = false, avx2 = false, fma = false, bmi = false, popcnt = false, avx512f = false,
       avx512vl = false;
};

inline CpuFeatures cpuFeaturesFromCpuid() {
  CpuFeatures f;
#if defined(TESTSUPPORT_X86)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.sse2 = (d >> 26) & 1u;
  f.popcnt = (c >> 23) & 1u;
  const bool osxsave = (c >> 27) & 1u;
  // XCR0: the register state the operating system saves. AVX needs SSE and AVX state (bits 1,
  // 2), AVX-512 also the opmask and both halves of the upper registers (bits 5, 6, 7).
  unsigned xcr0 = 0;
  if (osxsave) {
    unsigned hi = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(hi) : "c"(0));
  }
  const bool avxState = (xcr0 & 0x6u) == 0x6u;
  const bool avx512State = avxState && (xcr0 & 0xE0u) == 0xE0u;
  f.fma = avxState && ((c >> 12) & 1u);
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    f.bmi = (b >> 3) & 1u;
    f.avx2 = avxState && ((b >> 5) & 1u);
    f.avx512f = avx512State && ((b >> 16) & 1u);
    f.avx512vl = avx512State && ((b >> 31) & 1u);
  }
#endif
#if defined(COMMON_EMULATE_AVX512)
  // The emulated build runs the AVX-512 forms on AVX2, FMA, BMI and POPCNT
  // (common/avx512_target.h): the processor's account, plus what the build emulates.
  if (f.avx2 && f.fma && f.bmi && f.popcnt) f.avx512f = f.avx512vl = true;
#endif
  return f;
}

}  // namespace testsupport
