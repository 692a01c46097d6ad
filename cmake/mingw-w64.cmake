# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread
# works), run under Wine. Libraries built for Windows by tools/windows-deps.sh are found
# under GRAPPLON_WINDOWS_DEPS (GoogleTest, libsodium, libvterm); nothing of the build
# machine's own libraries is ever taken.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT GRAPPLON_WINDOWS_DEPS AND DEFINED ENV{GRAPPLON_WINDOWS_DEPS})
  set(GRAPPLON_WINDOWS_DEPS $ENV{GRAPPLON_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${GRAPPLON_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(GRAPPLON_WINDOWS_DEPS)
  # pkg-config sees only the Windows builds (libsodium.pc, vterm.pc).
  set(ENV{PKG_CONFIG_LIBDIR} ${GRAPPLON_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# Passed on to try_compile projects and to the deps' own builds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GRAPPLON_WINDOWS_DEPS)

# One executable that needs no DLL beside it: without -static the libstdc++ and
# winpthread DLLs are not found (Wine exits with 53).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
