#!/usr/bin/env bash
# The door for a Raspberry Pi, built on this x86-64 Debian machine: arm64 (Raspberry Pi
# OS 64-bit) or armhf (32-bit), with Debian's cross compiler and the target's libraries
# (multiarch), its whole test suite run under qemu-user, and its Debian package.
#
#   tools/cross-build.sh ARCH [test] [package]      (ARCH: arm64 or armhf; default: both steps)
#
#   test     build/ARCH-test: Debug with AddressSanitizer and UBSan, as `make test` (UBSan
#            alone on armhf: CMakeLists.txt says why); every test under qemu
#            (cmake/qemu-run.sh)
#   package  build/ARCH-package: Release, the .deb of ARCH, checked as `make package` checks
#            its own (tools/check_package.sh)
#
# First installs what is missing (tools/install-deps.sh ARCH) and, for the tests that
# start the built door as a program of its own, turns on the kernel's binfmt for qemu
# (mounting binfmt_misc if need be): both as root; anyone else is told the commands.
# JOBS sets the parallelism (default: the number of processors). `make test ARCH=...`
# and `make package ARCH=...` run the steps.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/cross-build.sh arm64|armhf [test] [package]"
arch=${1:?$usage}
shift
case $arch in
  arm64) binfmt=qemu-aarch64 ;;
  armhf) binfmt=qemu-arm ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(test package)
for step in "${steps[@]}"; do
  case $step in test | package) ;; *) echo "$usage" >&2; exit 2 ;; esac
done
jobs=${JOBS:-$(nproc)}
toolchain=$PWD/cmake/$arch.cmake

tools/install-deps.sh "$arch"

# The kernel hands a program of ARCH to qemu only with binfmt_misc mounted and qemu's
# entry enabled; binfmt-support registers the entry, disabled where it cannot tell.
as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "the cross build's tests need, as root: $*" >&2
    exit 1
  fi
  "$@"
}
[ -e /proc/sys/fs/binfmt_misc/status ] ||
  as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
grep -qx enabled "/proc/sys/fs/binfmt_misc/$binfmt" 2>/dev/null ||
  as_root update-binfmts --enable "$binfmt"

for step in "${steps[@]}"; do
  case $step in
    test)
      build=build/$arch-test
      cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Debug -DGRAPPLON_SANITIZE=ON >/dev/null
      cmake --build "$build" -j "$jobs"
      (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)
      ;;
    package)
      build=build/$arch-package
      cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DGRAPPLON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
      cmake --build "$build" -j "$jobs"
      (cd "$build" && cpack -G DEB >/dev/null)
      ls "$build"/grapplon_*_"$arch".deb
      tools/check_package.sh "$build" "$arch"
      ;;
  esac
done
