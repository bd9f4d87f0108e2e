# The emulated AVX-512 build (preset avx512-emulated): the AVX-512 forms compiled against
# SIMDe's portable code (Debian's libsimde-dev, header-only), so that the unit and
# differential tests run them against the plain forms on a processor without AVX-512. It proves
# the forms' logic and their bits; it says nothing of their speed, nor that a real processor's
# instructions do what SIMDe's code does. A test build only: nothing of it is installed.
option(CUMULON_EMULATE_AVX512 "Run the AVX-512 forms on SIMDe's portable code (tests only)" OFF)
if(CUMULON_EMULATE_AVX512)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
     OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "CUMULON_EMULATE_AVX512 is for native x86-64 builds with GCC")
  endif()
  find_path(CUMULON_SIMDE_INCLUDE_DIR simde/x86/avx512.h)
  if(NOT CUMULON_SIMDE_INCLUDE_DIR)
    message(FATAL_ERROR "CUMULON_EMULATE_AVX512 needs SIMDe (scripts/install-deps: libsimde-dev)")
  endif()
  # Everywhere, so that the tests' own account of the processor (tests/support/cpu_features.h)
  # counts the emulated features as the dispatch does.
  add_compile_definitions(COMMON_EMULATE_AVX512)
endif()

# The emulation ahead of every source of a library's objects (C++ only).
function(project_emulate_avx512 target)
  if(CUMULON_EMULATE_AVX512)
    target_include_directories(${target} SYSTEM PRIVATE "${CUMULON_SIMDE_INCLUDE_DIR}")
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/common/include/common/avx512_emulation.h>"
      # Registers of 64 bytes passed by value where AVX-512 is off: GCC notes that the
      # calling convention differs from an AVX-512 build's; every such function is internal.
      -Wno-psabi)
  endif()
endfunction()
