#!/usr/bin/env bash
# The libraries the Windows build needs that Debian has no mingw build of, built once for
# mingw-w64 into PREFIX (a cache: nothing is done when PREFIX holds a build made by this
# very script):
#   GoogleTest  from Debian's googletest package (/usr/src/googletest)
#   libsodium   from its source release, as Debian ships it (orig tarball and Debian's
#               security patches), checked against the SHA-256 pinned below
#   libvterm    the tests' terminal oracle, from Debian's source package, checked the same way
# The source packages come through apt from the machine's own Debian archive (the URI of
# its sources list) with a sources list and package lists of this script's own: apt
# checks each file against the archive's signed index, dpkg-source against the .dsc, and
# this script against the pins. The system's apt configuration is not touched.
#
#   tools/windows-deps.sh PREFIX        (make windows runs it; needs the packages of
#                                        `tools/install-deps.sh windows`)
set -euo pipefail
prefix=$(realpath -m "${1:?usage: windows-deps.sh PREFIX}")
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

# What each source release must be; a new Debian revision of the same release keeps it.
sodium_release=1.0.18
sodium_sha256=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4
vterm_release=0.1.4
vterm_sha256=bc70349e95559c667672fc8c55b9527d9db9ada0fb80a3beda533418d782d3dd

stamp=$prefix/.built-$(sha256sum "$0" "$repo/cmake/mingw-w64.cmake" | sha256sum | cut -c1-16)
[ -f "$stamp" ] && exit 0

say() { echo "windows-deps: $*" >&2; }
rm -rf "$prefix"
mkdir -p "$prefix/work/apt/lists/partial" "$prefix/work/src"
work=$prefix/work

# The machine's Debian archive, as its sources list names it, for the source packages.
sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$sources" ]; then
  archive=$(awk '/^URIs:/ {print $2; exit}' "$sources")
else
  archive=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
fi
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $codename main" >"$work/apt/sources.list"
apt_own=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
         -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=300)
say "source packages from $archive $codename"
apt-get "${apt_own[@]}" -qq update
(cd "$work/src" && apt-get "${apt_own[@]}" -qq source --download-only libsodium libvterm >/dev/null)

check() {  # FILE SHA256
  echo "$2  $1" | sha256sum --check --quiet - || { say "$1 is not the pinned release"; exit 1; }
}
check "$work/src/libsodium_${sodium_release}.orig.tar.gz" "$sodium_sha256"
check "$work/src/libvterm_${vterm_release}.orig.tar.gz" "$vterm_sha256"
(cd "$work/src" && dpkg-source -q -x libsodium_${sodium_release}-*.dsc sodium >/dev/null 2>&1 &&
                   dpkg-source -q -x libvterm_${vterm_release}-*.dsc vterm >/dev/null 2>&1)

cc=x86_64-w64-mingw32-gcc-posix
host=x86_64-w64-mingw32

say "libvterm $vterm_release"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work/vterm-build"
for c in "$work"/src/vterm/src/*.c; do
  $cc -O2 -std=c99 -w -I"$work/src/vterm/include" -c "$c" -o "$work/vterm-build/$(basename "$c" .c).o"
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libvterm.a" "$work"/vterm-build/*.o
cp "$work"/src/vterm/include/*.h "$prefix/include/"
cat >"$prefix/lib/pkgconfig/vterm.pc" <<PC
prefix=$prefix
Name: vterm
Description: abstract VT220/xterm/ECMA-48 terminal emulator library
Version: $vterm_release
Libs: -L\${prefix}/lib -lvterm
Cflags: -I\${prefix}/include
PC

say "libsodium $sodium_release"
(cd "$work/src/sodium" && ./autogen.sh -s >/dev/null 2>&1 &&
 ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static CC=$cc >/dev/null &&
 make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null)

say "GoogleTest from /usr/src/googletest"
cmake -S /usr/src/googletest -B "$work/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/gtest-build" -j "$jobs" >/dev/null
cmake --install "$work/gtest-build" >/dev/null

rm -rf "$work"
touch "$stamp"
say "done: $prefix"
