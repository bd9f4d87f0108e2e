# Cross build for Linux on 64-bit Arm, its programs run under qemu-user.
#
#   cmake --preset aarch64    (or: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake)
#
# qemu-aarch64 takes the target's loader and shared libraries from the cross sysroot (-L), so
# no binfmt registration and no arm64 packages are needed on the build machine.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(_triple aarch64-linux-gnu)
find_program(CUMULON_QEMU_AARCH64 qemu-aarch64)
if(CUMULON_QEMU_AARCH64)
  set(CUMULON_CROSS_EMULATOR "${CUMULON_QEMU_AARCH64}" -L /usr/${_triple})
endif()
# GCC notes that std::pair arguments are passed differently since GCC 10 on this target: a
# C++-internal ABI matter between compiler versions, which the C exports never meet.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross-toolchain.cmake")
