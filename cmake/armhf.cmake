# armhf: Raspberry Pi OS 32-bit and Debian armhf (ARMv7 with hardware floating point:
# Pi 2 and later). A 32-bit target: CMakeLists.txt gives it 64-bit off_t and time_t.
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake   (tools/cross-build.sh)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GRAPPLON_TRIPLE arm-linux-gnueabihf)
set(GRAPPLON_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
