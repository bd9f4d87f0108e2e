# cmake --install: the three libraries, their headers, a CMake package (find_package(cumulon
# CONFIG) gives cumulon::cumulon, cumulon::smoothel and cumulon::sqpe) and pkg-config files
# (cumulon.pc, smoothel.pc). Everything installed finds everything else relative to itself,
# so an installed prefix may be moved or copied whole: the CMake package is located from its
# own directory, each .pc file sets its prefix from ${pcfiledir}, and smoothel finds sqpe
# next to it ($ORIGIN). The hosted cumulon (cumulon/hosted/) is for hosts that bundle it
# with their own console and is not installed here.
include(CMakePackageConfigHelpers)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/cumulon")
install(TARGETS cumulon smoothel sqpe EXPORT cumulonTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"   # Windows import libraries
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")  # Windows DLLs
install(FILES "${PROJECT_SOURCE_DIR}/cumulon/include/cumulon.h"
              "${PROJECT_SOURCE_DIR}/cumulon/include/cumulon_version.h"
              "${PROJECT_SOURCE_DIR}/smoothel/include/smoothel.h"
              "${PROJECT_SOURCE_DIR}/smoothel/include/smoothel_version.h"
              "${PROJECT_SOURCE_DIR}/sqpe/include/sqpe.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT cumulonTargets NAMESPACE cumulon:: DESTINATION "${package_dir}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/install/cumulonConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/cumulonConfig.cmake" INSTALL_DESTINATION "${package_dir}")
# A 1.x consumer takes any 1.y >= 1.x: the major number is the one that may break a contract.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/cumulonConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/cumulonConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/cumulonConfigVersion.cmake"
        DESTINATION "${package_dir}")

# The .pc files name their prefix by the way up from their own directory, worked out from
# the relative install directories, so that the prefix given to cmake --install, or a later
# move, never needs to be known here.
set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "the pkg-config files need relative CMAKE_INSTALL_LIBDIR and INCLUDEDIR")
endif()
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR "/prefix/${pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
# Static archives: the C++ runtime the libraries' objects need comes from Libs.private
# (pkg-config --static), and Windows callers are told not to expect DLL imports.
set(PC_CUMULON_CFLAGS "")
set(PC_SMOOTHEL_CFLAGS "")
set(PC_LIBS_PRIVATE "")
if(CUMULON_LIBRARY_TYPE STREQUAL "STATIC")
  set(PC_CUMULON_CFLAGS " -DCUMULON_STATIC_DEFINE")
  set(PC_SMOOTHEL_CFLAGS " -DSMOOTHEL_STATIC_DEFINE -DSQPE_STATIC_DEFINE")
  set(PC_LIBS_PRIVATE "Libs.private: -lstdc++ -lm")
endif()
foreach(pc cumulon smoothel)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/install/${pc}.pc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc" DESTINATION "${pc_dir}")
endforeach()
