# The Linux cross builds with Debian's cross compilers, shared by
# toolchain-aarch64-linux-gnu.cmake (aarch64) and toolchain-i686-linux-gnu.cmake (i686), which
# set CMAKE_SYSTEM_PROCESSOR and _triple first, and CUMULON_CROSS_EMULATOR when the build
# machine cannot run the target's programs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)

# Libraries and headers of the target come from its sysroot only, never from the build
# machine's multiarch directories. Packages may also come from the build machine's
# architecture-independent CMake directories (/usr/share/cmake: CLI11 and nlohmann-json, both
# header-only, whose headers in /usr/include the cross compilers search anyway); a package
# with compiled code for the build machine is not found there, because CMake searches only
# the target's multiarch directories (/usr/lib/${_triple}/cmake and so on) for those.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# fmt is the one compiled dependency (of the command-line host): cmake/cross/Findfmt.cmake
# takes the target's own package where there is one, else fmt's header-only form.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/cross")

# GoogleTest is built from Debian's sources (/usr/src/googletest) for the target: see
# tests/CMakeLists.txt. Every test program runs through the emulator, if any.
if(CUMULON_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CUMULON_CROSS_EMULATOR})
endif()
