// The target attributes of the AVX-512 forms, one macro per set of features a form needs.
//
// A normal build gives each the processor's instruction set: GCC compiles the form for it, and
// the dispatch (vector_forms.h) runs it only where cpuFeatures() finds those features.
//
// The emulated build (CUMULON_EMULATE_AVX512, cmake/EmulateAvx512.cmake) compiles the same
// source against SIMDe's portable AVX-512 code (common/avx512_emulation.h, included ahead of
// every source of both libraries), so that the forms run, and are tested, on a processor
// without AVX-512. There the attributes must not enable AVX-512 (GCC would emit zmm
// instructions); they name what the emulated code itself uses: the AVX2 intrinsics the forms
// mix in, FMA for the fused multiply-add, and BMI and POPCNT for the bit counts.
// cpuFeatures() reports AVX-512 in that build only where the processor has those four.
#pragma once

#if defined(COMMON_EMULATE_AVX512)
#define COMMON_TARGET_AVX512_EMULATED __attribute__((target("avx2,fma,bmi,popcnt")))
#define COMMON_TARGET_AVX512F COMMON_TARGET_AVX512_EMULATED
#define COMMON_TARGET_AVX512F_POPCNT COMMON_TARGET_AVX512_EMULATED
#define COMMON_TARGET_AVX512VL_BMI COMMON_TARGET_AVX512_EMULATED
#define COMMON_TARGET_AVX512VL_BMI_POPCNT COMMON_TARGET_AVX512_EMULATED
#else
#define COMMON_TARGET_AVX512F __attribute__((target("avx512f")))
#define COMMON_TARGET_AVX512F_POPCNT __attribute__((target("avx512f,popcnt")))
#define COMMON_TARGET_AVX512VL_BMI __attribute__((target("avx512f,avx512vl,bmi")))
#define COMMON_TARGET_AVX512VL_BMI_POPCNT __attribute__((target("avx512f,avx512vl,bmi,popcnt")))
#endif
