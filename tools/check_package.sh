#!/usr/bin/env bash
# Installs the built .deb into a scratch root with dpkg, runs the installed binary's
# --version, renders the manual page, and removes the package again.
#
#   tools/check_package.sh [BUILD_DIR [ARCH]]    (ARCH: the package's Debian architecture,
#                                                 default this machine's)
# A package of another architecture (a cross build's) runs here through qemu's binfmt.
set -euo pipefail
arch=${2:-$(dpkg --print-architecture)}
deb=$(ls -t "${1:-build/package}"/grapplon_*_"$arch".deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "$deb is not of $arch" >&2; exit 1; }
# The scratch root has no libc of its own in dpkg's books: its dependencies are the host's;
# and no architecture of its own either.
dpkg --root="$root" --force-depends --force-architecture --force-not-root --force-script-chrootless \
  -i "$deb" >/dev/null
# The program is of that architecture too (its ELF machine number).
declare -A machine=([amd64]=3e [arm64]=b7 [armhf]=28)
found=$(od -An -tx1 -j18 -N1 "$root/usr/bin/grapplon" | tr -d ' ')
[ "$found" = "${machine[$arch]:-$found}" ] || { echo "the program is for machine 0x$found, not $arch" >&2; exit 1; }
version=$("$root/usr/bin/grapplon" --version)
echo "installed ($arch): $version"
[ "$version" = "grapplon $(dpkg-deb -f "$deb" Version)" ]  # the package is CMake's project version
for f in open.ans open.asc instruct.ans instruct.asc; do
  [ -f "$root/usr/share/grapplon/screens/$f" ] || { echo "missing screen $f" >&2; exit 1; }
done
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/grapplon.6.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || { echo "man page warnings: $warnings" >&2; exit 1; }
echo "manual page renders without warnings"
dpkg --root="$root" --force-depends --force-architecture --force-not-root --force-script-chrootless \
  -r grapplon >/dev/null
left=$( (find "$root/usr" -type f 2>/dev/null || true) | wc -l)
[ "$left" -eq 0 ] || { echo "files left after removal: $left" >&2; exit 1; }
echo "removed cleanly"
