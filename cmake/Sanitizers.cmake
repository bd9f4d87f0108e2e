# Sanitizer builds are chosen by preset (sanitize, fuzz); the flags live here only.
option(CUMULON_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CUMULON_SANITIZE)
  # float-cast-overflow is not in the default -fsanitize=undefined set, and it is the check
  # that guards every index we compute from a double. Nothing recovers: the first report
  # ends the process, so a test or a fuzz run cannot pass over one.
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
# The fuzz build instruments every object of ours for coverage, so libFuzzer is guided by
# the branches of the libraries and not only by those of the harnesses; the fuzz targets add
# -fsanitize=fuzzer (the libFuzzer main) themselves.
if(CUMULON_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
