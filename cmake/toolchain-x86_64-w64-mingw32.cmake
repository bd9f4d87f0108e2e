# Cross build for a 64-bit Windows process (R for Windows and most Python on Windows).
#
#   cmake --preset win64      (or: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake")
