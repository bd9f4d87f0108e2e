# The version number lives in the top project() call only. The public headers carry it too,
# in the committed cumulon/include/cumulon_version.h that builds without CMake (the R
# package) compile as it is; configuring stops here if the header says anything else, so the
# two can never drift apart.
function(project_check_version_header header)
  file(STRINGS "${header}" lines REGEX "^#define CUMULON_VERSION_")
  set(expected MAJOR ${PROJECT_VERSION_MAJOR} MINOR ${PROJECT_VERSION_MINOR}
               PATCH ${PROJECT_VERSION_PATCH} STRING "\"${PROJECT_VERSION}\"")
  while(expected)
    list(POP_FRONT expected part value)
    if(NOT lines MATCHES "#define CUMULON_VERSION_${part} ([^;]*)")
      message(FATAL_ERROR "${header} has no CUMULON_VERSION_${part}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL value)
      message(FATAL_ERROR "${header}: CUMULON_VERSION_${part} is ${CMAKE_MATCH_1}, but "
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
