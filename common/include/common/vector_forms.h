// How both libraries choose among the forms of one operation: a plain form that runs
// anywhere and is the reference, and vector forms that need instruction-set features.
//
// An operation lists its forms in one table, in order of preference: the first form whose
// features this processor runs is the one the export uses, so a new form goes in at the
// place its preference says, and the plain form, which needs nothing, closes the table.
// The tests and the benchmarks iterate the same table. The features are read once, and a
// caller keeps its choice in a function-local static (initialised once, thread-safe).
//
// Header-only and internal: each library compiles its own copy, hidden like the rest of its
// internals, so the two share no code at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define COMMON_X86 1
#endif

namespace common {

// Instruction-set features a form can need, as bits.
enum Feature : std::uint32_t {
  kSse2 = 1u << 0,
  kAvx2 = 1u << 1,
  kBmi = 1u << 2,
  kPopcnt = 1u << 3,
  kAvx512f = 1u << 4,
  kAvx512vl = 1u << 5,
  kFma = 1u << 6,
};

// The features this processor runs, read once. The compiler's check also asks the
// operating system whether it saves the wide registers, so a feature the kernel does not
// enable reads as absent; a build for another architecture has none.
inline std::uint32_t cpuFeatures() {
  static const std::uint32_t features = [] {
    std::uint32_t f = 0;
#if defined(COMMON_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f |= kSse2;
    if (__builtin_cpu_supports("avx2")) f |= kAvx2;
    if (__builtin_cpu_supports("bmi")) f |= kBmi;
    if (__builtin_cpu_supports("popcnt")) f |= kPopcnt;
    if (__builtin_cpu_supports("avx512f")) f |= kAvx512f;
    if (__builtin_cpu_supports("avx512vl")) f |= kAvx512vl;
    if (__builtin_cpu_supports("fma")) f |= kFma;
#endif
#if defined(COMMON_EMULATE_AVX512)
    // The emulated build (common/avx512_target.h): the AVX-512 forms are SIMDe's portable code
    // compiled for AVX2, FMA, BMI and POPCNT, and run wherever those do.
    constexpr std::uint32_t kEmulationNeeds = kAvx2 | kFma | kBmi | kPopcnt;
    if ((f & kEmulationNeeds) == kEmulationNeeds) f |= kAvx512f | kAvx512vl;
#endif
    return f;
  }();
  return features;
}

template <typename Fn>
struct VectorForm {
  const char *name;     // for test output and benchmark labels
  std::uint32_t needs;  // Feature bits; 0 for the plain form
  Fn fn;
};

template <typename Fn>
bool runsHere(const VectorForm<Fn> &form) {
  return (form.needs & ~cpuFeatures()) == 0;
}

// The first form of the table that runs here; the table ends with the plain form.
template <typename Fn>
const VectorForm<Fn> &preferredForm(std::span<const VectorForm<Fn>> table) {
  for (const VectorForm<Fn> &form : table)
    if (runsHere(form)) return form;
  return table.back();
}

// The form an export uses: the preferred form of the table that `table()` returns, chosen on
// first use and kept (a function-local static: initialised once, thread-safe).
template <auto table>
const auto &chosenForm() {
  static const auto &form = preferredForm(table());
  return form;
}

}  // namespace common
