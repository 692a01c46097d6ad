#!/usr/bin/env bash
# The Windows release zip from a Release build of cmake/mingw-w64.cmake: the door program
# (static, stripped), the game's screens beside it (the unzipped folder is a game
# directory), sample configurations for a DOOR32.SYS host and a DOOR.SYS one, and the
# sysop guide as text, all with DOS line ends where they are text. Checked by unzipping
# it and running the program's --version under Wine.
#
#   tools/windows-zip.sh BUILD_DIR OUT_DIR        (make windows-zip runs it)
set -euo pipefail
build=$(realpath "${1:?usage: windows-zip.sh BUILD_DIR OUT_DIR}")
out=$(realpath -m "${2:?usage: windows-zip.sh BUILD_DIR OUT_DIR}")
repo=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(grapplon VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=grapplon-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir -p "$dir" "$out"

dos() { sed 's/\r*$/\r/' "$1" >"$2"; }  # LF to CR LF, once
x86_64-w64-mingw32-strip -o "$dir/grapplon.exe" "$build/grapplon.exe"
cp "$repo"/screens/open.ans "$repo"/screens/open.asc "$repo"/screens/instruct.ans "$repo"/screens/instruct.asc "$dir/"
dos "$repo/docs/sysop-guide.md" "$dir/SYSOP-GUIDE.TXT"
printf '%s\n' 'C:\MYSTIC\TEMP%NODE%\DOOR32.SYS' 'My BBS' 'Sysop' 'Name' >"$stage/door32"
dos "$stage/door32" "$dir/door32.cfg.sample"
printf '%s\n' 'C:\BBS\NODE%NODE%\DOOR.SYS' 'My BBS' 'Sysop' 'Name' >"$stage/door"
dos "$stage/door" "$dir/door.cfg.sample"
cat >"$stage/readme" <<TEXT
grapplon $version for Windows (64-bit), a multi-player wrestling door.

This folder is a game directory: the roster, the scoreboard and the error log are made
here. Copy one of the samples to door32.cfg (a host that writes DOOR32.SYS: Mystic,
Synchronet, EleBBS) or door.cfg (DOOR.SYS), put the path of the node's drop file on line
1, your BBS's name on line 2 and your first and last name on lines 3 and 4, and have the
BBS start, in this folder:

  grapplon.exe door32.cfg /NODE:n

SYSOP-GUIDE.TXT is the whole guide; its section "Windows" says what was tested under
Wine only and what wants a real Windows machine first.
TEXT
dos "$stage/readme" "$dir/README.TXT"

zip="$out/$name.zip"
rm -f "$zip"
(cd "$stage" && zip -q -r -X "$zip" "$name")
# The zip as a sysop unpacks it: every file there, and the program answers.
check=$(mktemp -d)
trap 'rm -rf "$stage" "$check"' EXIT
(cd "$check" && unzip -q "$zip")
for f in grapplon.exe open.ans open.asc instruct.ans instruct.asc door32.cfg.sample door.cfg.sample SYSOP-GUIDE.TXT README.TXT; do
  [ -f "$check/$name/$f" ] || { echo "windows-zip: $f is missing from the zip" >&2; exit 1; }
done
answer=$("$build/wine-run" "$check/$name/grapplon.exe" --version | tr -d '\r')
[ "$answer" = "grapplon $version" ] || { echo "windows-zip: grapplon.exe --version says '$answer'" >&2; exit 1; }
echo "$zip ($answer, $(du -k "$zip" | cut -f1) KiB)"
