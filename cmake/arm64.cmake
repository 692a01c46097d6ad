# arm64: Raspberry Pi OS 64-bit and Debian arm64 (Pi 3, 4, 5, Zero 2 W).
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake   (tools/cross-build.sh)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRAPPLON_TRIPLE aarch64-linux-gnu)
set(GRAPPLON_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
