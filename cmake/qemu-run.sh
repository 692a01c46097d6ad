#!/bin/sh
# The emulator of a cross build (CMAKE_CROSSCOMPILING_EMULATOR): runs PROGRAM [ARGS...]
# under qemu-user, qemu-aarch64 or qemu-arm as the program's ELF header says. CMake runs
# the tests through it, and the doors they start reach qemu through the kernel's binfmt.
# LeakSanitizer cannot run under qemu-user (it stops the program it checks), so a
# sanitizer build runs with leak checking off; the doors inherit the setting.
set -eu
case $(od -An -tx1 -j18 -N1 "$1" | tr -d ' ') in
  b7) qemu=qemu-aarch64-static ;;
  28) qemu=qemu-arm-static ;;
  *) echo "qemu-run.sh: $1 is no arm64 or armhf program" >&2; exit 126 ;;
esac
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "/usr/bin/$qemu" "$@"
