# A cross build for a Debian architecture with Debian's own tools: the cross compiler
# `<triple>-g++` (crossbuild-essential-<arch>), the libraries of that architecture
# installed beside the build machine's (multiarch `:<arch>` packages, found through
# /usr/lib/<triple>), and qemu-user to run what is built (qemu-run.sh). Included by the
# architecture's own file (arm64.cmake, armhf.cmake), which sets GRAPPLON_TRIPLE and
# GRAPPLON_DEBIAN_ARCH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GRAPPLON_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GRAPPLON_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${GRAPPLON_TRIPLE})
# pkg-config reads the target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GRAPPLON_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-run.sh)
