# The export set of a shared library is listed once, in <lib>/<lib>.exports (one name a line).
# From that list we generate the linker's version script, so nothing else of ours (and no
# vague-linkage instantiation from the C++ runtime headers) leaks into the dynamic symbol
# table; the ABI tests read the same list.

# The exported variables among the listed names (every other name is a function): the host
# engine's error-stream handle.
set(CUMULON_DATA_EXPORTS S_newio_stderr)

function(project_read_exports listfile outvar)
  file(STRINGS "${listfile}" names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  set(${outvar} "${names}" PARENT_SCOPE)
endfunction()

function(project_export_list target listfile)
  project_read_exports("${listfile}" names)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${listfile}")
  if(NOT WIN32)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.version")
    set(body "{\n")
    if(names)
      string(APPEND body "  global:\n")
      foreach(n IN LISTS names)
        string(APPEND body "    ${n};\n")
      endforeach()
    endif()
    string(APPEND body "  local: *;\n};\n")
    file(WRITE "${script}" "${body}")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  else()
    # Windows: a module-definition file. A host's loader resolves exports by their plain
    # names, so none may carry a decoration: on 32-bit x86 the stdcall load entry, whose
    # symbol is DllMain@12 (three 4-byte arguments), is exported as plain DllMain, and
    # --kill-at drops the decorated twin that its dllexport would add. On x64 there is one
    # calling convention and no decoration: the symbol is plain DllMain, and an @12 alias
    # would only link by accident. Exported variables are marked DATA,
    # so the import library offers them only through their __imp_ pointer (a caller must
    # declare them dllimport) and never as a code thunk that would pass for the variable.
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    set(body "EXPORTS\n")
    foreach(n IN LISTS names)
      if(n STREQUAL "DllMain" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(APPEND body "  DllMain = DllMain@12\n")
      elseif(n IN_LIST CUMULON_DATA_EXPORTS)
        string(APPEND body "  ${n} DATA\n")
      else()
        string(APPEND body "  ${n}\n")
      endif()
    endforeach()
    file(WRITE "${def}" "${body}")
    target_sources(${target} PRIVATE "${def}")
    target_link_options(${target} PRIVATE "LINKER:--kill-at")
  endif()
endfunction()

# A static archive of C++ objects linked into a C program: a C link adds no C++ runtime, so
# the archive names it itself (the GNU runtime, which GCC and Debian's clang use); a C++
# link has it already.
function(project_static_runtime target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE)
    target_link_libraries(${target} INTERFACE "$<$<LINK_LANGUAGE:C>:stdc++;m>")
  endif()
endfunction()
