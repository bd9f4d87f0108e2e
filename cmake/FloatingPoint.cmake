# Floating-point semantics, pinned for every target of the project in this one place.
#
# The libraries promise results that are identical to the last bit to a plain, in-order
# evaluation of their formulas: the order and grouping of every sum and product is part of
# the result. So:
#   -ffp-contract=off  no fused multiply-add: a*b+c must round twice, as written;
#   -fno-fast-math     no reassociation, no reciprocal tricks, NaN and infinity kept honest;
#   on 32-bit x86      SSE2 doubles (-msse2 -mfpmath=sse): the x87 unit would carry 80-bit
#                      intermediates and round differently from every other platform.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
  add_compile_options(-msse2 -mfpmath=sse)
endif()
