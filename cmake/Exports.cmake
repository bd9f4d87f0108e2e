# The export set of a shared library is listed once, in <lib>/<lib>.exports (one name a line).
# From that list we generate the linker's version script, so nothing else of ours (and no
# vague-linkage instantiation from the C++ runtime headers) leaks into the dynamic symbol
# table; the ABI tests read the same list.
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
  endif()
endfunction()
