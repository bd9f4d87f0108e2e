# The version number lives in the top project() call only. The public headers carry it too,
# in the committed cumulon/include/cumulon_version.h and smoothel/include/smoothel_version.h
# that builds without CMake (the R package) compile as they are; configuring stops here if
# a header says anything else, so they can never drift apart. PREFIX names the header's
# macros (CUMULON for CUMULON_VERSION_MAJOR and so on).
function(project_check_version_header header PREFIX)
  file(STRINGS "${header}" lines REGEX "^#define ${PREFIX}_VERSION_")
  set(expected MAJOR ${PROJECT_VERSION_MAJOR} MINOR ${PROJECT_VERSION_MINOR}
               PATCH ${PROJECT_VERSION_PATCH} STRING "\"${PROJECT_VERSION}\"")
  while(expected)
    list(POP_FRONT expected part value)
    if(NOT lines MATCHES "#define ${PREFIX}_VERSION_${part} ([^;]*)")
      message(FATAL_ERROR "${header} has no ${PREFIX}_VERSION_${part}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL value)
      message(FATAL_ERROR "${header}: ${PREFIX}_VERSION_${part} is ${CMAKE_MATCH_1}, but "
                          "project() says ${value}: update the header with the project's version")
    endif()
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()

# cumulon and smoothel carry the release in their file names and the major number in their
# SONAMEs (libcumulon.so.1 -> libcumulon.so.1.0.0): a host linked against release 1 keeps
# loading any 1.x, and a release that changes a contract cannot be picked up by accident.
function(project_library_version target)
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                             SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
