# The Windows cross builds (mingw-w64), shared by toolchain-i686-w64-mingw32.cmake (win32) and
# toolchain-x86_64-w64-mingw32.cmake (win64), which set CMAKE_SYSTEM_PROCESSOR first.
#
# Debian ships each mingw compiler in two threading variants. We take the -win32 one: the
# libraries start no thread and take no lock, and this variant's runtime needs no
# libwinpthread-1.dll, so with the GCC and C++ runtimes linked statically the DLLs import
# nothing but system DLLs (and smoothel.dll its host engine, sqpe.dll).
set(CMAKE_SYSTEM_NAME Windows)

set(_mingw ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-win32)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-win32)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Headers, libraries and CMake packages come from the mingw sysroot only, never from the
# build machine (so the native GoogleTest is not picked up; the unit tests stay native).
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of cross-built programs run under wine, through wine_run.sh: a prefix of the build's
# own (made headless on first use) and the project's DLL directories on wine's PATH. Debian's
# wine starts 32-bit and 64-bit programs alike (wine32 and wine64 side by side).
find_program(CUMULON_WINE NAMES wine)
if(CUMULON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /bin/sh "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh" "${CMAKE_BINARY_DIR}/wineprefix"
      "${CMAKE_BINARY_DIR}/sqpe:${CMAKE_BINARY_DIR}/cumulon:${CMAKE_BINARY_DIR}/smoothel")
endif()

# The C runtime's printf family: mingw's ISO-conforming one, so "%f" prints six decimals and
# "%d" a 32-bit int exactly as on Linux, whatever msvcrt.dll the machine has (libstdc++ asks
# for it in C++ already; the flag makes it hold for C sources too).
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# The GCC and C++ runtimes are linked into each DLL and program: no libgcc_s_*.dll or
# libstdc++-6.dll to ship next to them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
