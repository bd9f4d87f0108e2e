# Cross build for the libraries' own host platform: a 32-bit Windows process.
#
#   cmake --preset win32      (or: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake)
set(CMAKE_SYSTEM_PROCESSOR i686)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake")
