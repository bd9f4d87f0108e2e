# The code and name of every row of the host rules' "kernels" and "bb_families" tables
# (hosts/rules/host_rules.json), written at configure time into a header of constexpr arrays,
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
  foreach(section kernels bb_families)
    string(JSON count LENGTH "${json}" ${section} table)
    string(MAKE_C_IDENTIFIER "${section}" id)
    string(APPEND text "\ninline constexpr Row ${id}[] = {\n")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON code GET "${json}" ${section} table ${i} code)
      string(JSON name GET "${json}" ${section} table ${i} name)
      string(APPEND text "    {${code}, \"${name}\"},\n")
    endforeach()
    string(APPEND text "};\n")
  endforeach()
  string(APPEND text "\n}  // namespace host_rules\n")
  file(CONFIGURE OUTPUT "${header}" CONTENT "${text}" @ONLY)
endfunction()
