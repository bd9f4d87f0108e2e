# cmake -DREADME=<README.md> -DCC=<C compiler> -DWORK=<dir> -DINCLUDES=<dir;...>
#   -DLIBS=<library file or linker flag;...> -DEXPECTED=<stdout> -P readme_example.cmake
# The README's C example, exactly as printed: the first ```c block is cut out of README.md,
# compiled as C99 with warnings as errors against the libraries' headers, linked against the
# built libraries, run, and its standard output compared with EXPECTED. A README edit that
# breaks the example fails here.
file(READ "${README}" text)
string(FIND "${text}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no ```c block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "\n```" stop)
if(stop EQUAL -1)
  message(FATAL_ERROR "${README}: the ```c block does not end")
endif()
math(EXPR stop "${stop} + 1")
string(SUBSTRING "${rest}" 0 ${stop} example)

file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/example.c" "${example}")
set(flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()
foreach(lib IN LISTS LIBS)
  if(lib MATCHES "^-")  # a linker flag
    list(APPEND flags "${lib}")
    continue()
  endif()
  get_filename_component(dir "${lib}" DIRECTORY)
  # -rpath-link: the libraries' own imports (smoothel's sqpe) are found beside them.
  list(APPEND flags "${lib}" "-Wl,-rpath,${dir}" "-Wl,-rpath-link,${dir}")
endforeach()
execute_process(COMMAND "${CC}" -std=c99 -pedantic -Wall -Wextra -Werror "${WORK}/example.c"
                        ${flags} -o "${WORK}/example"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's C example does not compile:\n${out}\n--- example.c\n${example}")
endif()
execute_process(COMMAND "${WORK}/example" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's C example exits with ${rc}:\n${out}")
endif()
if(NOT out STREQUAL EXPECTED)
  message(FATAL_ERROR "the README's C example prints\n${out}\nexpected\n${EXPECTED}")
endif()
message(STATUS "the README's C example compiles, runs and prints:\n${out}")
