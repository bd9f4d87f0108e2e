# The code and name of every row of the host rules' "kernels" and "bb_families" tables
# (hosts/rules/host_rules.json), and a kernel's argument and support, written at configure
# time into a header of constexpr arrays,
# so that the tests can hold smoothel's kernel table and cumulon's family table against them
# with static_assert: a kernel or a family that the libraries and the hosts' rules do not
# name alike stops the build of the tests. Editing the rules file configures again.
function(host_rules_tables header)
  set(rules "${PROJECT_SOURCE_DIR}/hosts/rules/host_rules.json")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${rules}")
  file(READ "${rules}" json)
  set(text "// Generated from hosts/rules/host_rules.json by cmake/HostRulesTables.cmake.\n")
  string(APPEND text "#pragma once\n\nnamespace host_rules {\n\n")
  string(APPEND text "struct Row {\n  int code;\n  const char *name;\n};\n")
  string(APPEND text "struct KernelRow {\n  int code;\n  const char *name;\n"
                     "  const char *argument;\n  const char *support;\n};\n")
  foreach(section kernels bb_families)
    string(JSON count LENGTH "${json}" ${section} table)
    string(MAKE_C_IDENTIFIER "${section}" id)
    if(section STREQUAL "kernels")
      string(APPEND text "\ninline constexpr KernelRow ${id}[] = {\n")
    else()
      string(APPEND text "\ninline constexpr Row ${id}[] = {\n")
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON code GET "${json}" ${section} table ${i} code)
      string(JSON name GET "${json}" ${section} table ${i} name)
      if(section STREQUAL "kernels")
        string(JSON argument GET "${json}" ${section} table ${i} argument)
        string(JSON support GET "${json}" ${section} table ${i} support)
        string(APPEND text "    {${code}, \"${name}\", \"${argument}\", \"${support}\"},\n")
      else()
        string(APPEND text "    {${code}, \"${name}\"},\n")
      endif()
    endforeach()
    string(APPEND text "};\n")
  endforeach()
  string(APPEND text "\n}  // namespace host_rules\n")
  file(CONFIGURE OUTPUT "${header}" CONTENT "${text}" @ONLY)
endfunction()
