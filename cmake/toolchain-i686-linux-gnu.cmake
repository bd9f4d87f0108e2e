# Cross build for 32-bit Linux on x86 (i686), with Debian's g++-i686-linux-gnu (gcc-multilib
# would conflict with the aarch64 cross compiler).
#
#   cmake --preset i686       (or: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux-gnu.cmake)
#
# An x86-64 kernel runs the programs natively, with the i386 C and C++ runtimes (libc6:i386,
# libstdc++6:i386) that scripts/install-deps installs; no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(_triple i686-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross-toolchain.cmake")
