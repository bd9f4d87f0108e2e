# Warnings for our own targets. Errors only where asked (CI), so a newer compiler's new
# warning never stops a user's build.
option(CUMULON_WERROR "Treat warnings as errors" OFF)
function(project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
  if(CUMULON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
