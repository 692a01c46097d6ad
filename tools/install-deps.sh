#!/usr/bin/env bash
# The Debian packages grapplon needs, in one list: to build and play, to run every test,
# to measure (make bench, make soak), to fuzz (make fuzz), and the real programs the
# tests talk to. `make play`, `make test`, `make bench`, `make soak`, `make fuzz` and
# .ci/run all start here.
#
#   tools/install-deps.sh [windows] [ARCH...]
#
# `windows` adds what `make windows` needs: the mingw-w64 cross compiler (posix threads),
# Wine, the tools that build libsodium from its source release, and zip for the release
# (make windows-zip). Each ARCH (arm64, armhf: the Raspberry Pi boards) adds what the
# cross build for it needs (tools/cross-build.sh): that architecture in dpkg, its cross
# compiler, its libraries (multiarch `:ARCH` packages) and qemu-user to run its programs
# here.
#
# Nothing missing: prints nothing. As root: `apt-get update` once, then
# `apt-get install -y` of the missing packages only. Otherwise: prints the one command
# that installs them, and fails.
set -euo pipefail

packages=(
  # building and playing
  build-essential cmake ninja-build pkg-config libncurses-dev
  # the tests: GoogleTest, libvterm (what a caller's terminal shows), and the programs
  # the door meets on a BBS
  libgtest-dev libgmock-dev libvterm-dev socat inetutils-telnet binkd libsodium-dev
  # a faked wall clock for the whole process (wall-clock steps, long sessions)
  libfaketime
  # the instruments
  libbenchmark-dev clang
)
# What the door and its tests link, per target architecture (the sanitizer runtimes of
# the test build, and libstdc++ without which no cross-built test starts under qemu).
target_packages=(libncurses-dev libsodium-dev libgtest-dev libgmock-dev libvterm-dev libfaketime
                 libstdc++6 libasan8 libubsan1)

foreign=()
for target in "$@"; do
  case $target in
    windows) packages+=(g++-mingw-w64-x86-64-posix wine64 googletest autoconf automake libtool dpkg-dev zip unzip) ;;
    arm64 | armhf)
      foreign+=("$target")
      packages+=(crossbuild-essential-"$target")
      ;;
    *) echo "install-deps.sh: no cross build for '$target' (windows, arm64, armhf)" >&2; exit 2 ;;
  esac
done
# qemu-user runs the programs of a foreign architecture, binfmt-support has the kernel do it
[ ${#foreign[@]} -eq 0 ] || packages+=(qemu-user-static binfmt-support)

missing=()
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
for pkg in "${packages[@]}"; do
  grep -qx "$pkg install ok installed" <<<"$installed" || missing+=("$pkg")
done
new_arches=()
known=$(dpkg --print-foreign-architectures)
for arch in "${foreign[@]}"; do
  grep -qx "$arch" <<<"$known" || new_arches+=("$arch")
  named=("${target_packages[@]/%/:$arch}")
  installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${named[@]}" 2>/dev/null || true)
  for pkg in "${named[@]}"; do
    grep -qx "$pkg install ok installed" <<<"$installed" || missing+=("$pkg")
  done
done
[ ${#missing[@]} -eq 0 ] && [ ${#new_arches[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "grapplon needs these Debian packages; install them with:" >&2
  add=""
  for arch in "${new_arches[@]}"; do add+="sudo dpkg --add-architecture $arch && "; done
  echo "  ${add}sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
for arch in "${new_arches[@]}"; do
  echo "adding the architecture $arch to dpkg" >&2
  dpkg --add-architecture "$arch"
done
echo "installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt on the machine holds its lock for a while: wait for it.
apt-get -o DPkg::Lock::Timeout=300 update -qq
apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${missing[@]}"
