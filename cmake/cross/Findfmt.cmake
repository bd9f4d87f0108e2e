# fmt for a Linux cross build: the target's own CMake package where one is installed (say
# libfmt-dev:arm64), else fmt's header-only form from the headers in /usr/include, which the
# cross compilers search after their sysroot. Both give the target fmt::fmt.
find_package(fmt CONFIG QUIET)
if(NOT fmt_FOUND)
  find_path(FMT_INCLUDE_DIR fmt/format.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(FMT_INCLUDE_DIR AND NOT TARGET fmt::fmt)
    add_library(fmt::fmt INTERFACE IMPORTED)
    set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
  endif()
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(fmt REQUIRED_VARS FMT_INCLUDE_DIR)
endif()
