# GoogleTest for a Linux cross build: Debian's packaged library is built for the build
# machine only, so the test framework is compiled for the target from the sources that
# Debian's googletest package ships in /usr/src/googletest, inside the build tree (nothing is
# downloaded).
# Gives the targets GTest::gtest and GTest::gtest_main (googletest's own aliases), as
# find_package(GTest) does.
set(_gtest_src /usr/src/googletest)
if(NOT EXISTS "${_gtest_src}/CMakeLists.txt")
  set(GTest_FOUND FALSE)
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${_gtest_src}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
set(GTest_FOUND TRUE)
