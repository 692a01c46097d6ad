#!/usr/bin/env bash
# The Debian packages grapplon needs, in one list: to build and play, to run every test,
# to measure (make bench, make soak), to fuzz (make fuzz), and the real programs the
# tests talk to. `make play`, `make test`, `make bench`, `make soak`, `make fuzz` and
# .ci/run all start here. `install-deps.sh windows` adds what `make windows` needs: the
# mingw-w64 cross compiler (posix threads), Wine, and the tools that build libsodium from
# its source release.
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
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 googletest autoconf automake libtool dpkg-dev)
fi

missing=()
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
for pkg in "${packages[@]}"; do
  grep -qx "$pkg install ok installed" <<<"$installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "grapplon needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt on the machine holds its lock for a while: wait for it.
apt-get -o DPkg::Lock::Timeout=300 update -qq
apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${missing[@]}"
