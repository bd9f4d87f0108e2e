# Sanitizer builds are chosen by preset; the flags live here only.
option(PROJECT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PROJECT_SANITIZE)
  # float-cast-overflow is not in the default -fsanitize=undefined set, and it is the check
  # that guards every index we compute from a double.
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
