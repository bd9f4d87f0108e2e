/* Included first in every translation unit of the package (Makevars: -include). The
 * libraries' results depend on the order and grouping of every floating-point operation, so
 * no multiply and add may be fused into one instruction: GCC contracts by default wherever
 * the target has FMA (the AVX2 and AVX-512 paths, aarch64 everywhere). The CMake build says
 * -ffp-contract=off; a package cannot pass -f flags, so the sources say it themselves, before
 * any header, so that every inline function and template instantiated below is covered. */
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
