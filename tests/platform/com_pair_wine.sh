#!/usr/bin/env bash
# The COM-port test of the Windows build (SerialLineWindows.*) under Wine, on two COM
# ports that Wine puts on the two ends of a pseudo-terminal pair socat makes: the door's
# port and the modem's far end. Run by ctest in the Windows build.
#
#   tests/platform/com_pair_wine.sh BUILD_DIR TEST_PROGRAM
set -euo pipefail
build=${1:?usage: com_pair_wine.sh BUILD_DIR TEST_PROGRAM}
program=${2:?usage: com_pair_wine.sh BUILD_DIR TEST_PROGRAM}
devices=${GRAPPLON_WINEPREFIX:-$build/wine}/dosdevices  # the prefix wine-run uses
# socat names each pseudo-terminal as it makes it, then relays between them.
coproc SOCAT { exec socat -d -d pty,raw,echo=0 pty,raw,echo=0 2>&1; }
trap 'kill "$SOCAT_PID" 2>/dev/null || true; rm -f "$devices/com41" "$devices/com42"' EXIT
ptys=()
while [ ${#ptys[@]} -lt 2 ] && read -r line <&"${SOCAT[0]}"; do
  case $line in *"PTY is "*) ptys+=("${line##*PTY is }") ;; esac
done
[ ${#ptys[@]} -eq 2 ] || { echo "com_pair_wine.sh: socat made no pseudo-terminals" >&2; exit 1; }
ln -sfn "${ptys[0]}" "$devices/com41"
ln -sfn "${ptys[1]}" "$devices/com42"
out=$(GRAPPLON_TEST_COM_DOOR='\\.\COM41' GRAPPLON_TEST_COM_CALLER='\\.\COM42' \
  "$build/wine-run" "$program" --gtest_filter='SerialLineWindows.*' 2>&1) || { echo "$out"; exit 1; }
echo "$out"
# It ran, and was not skipped.
grep -q '^\[       OK \] SerialLineWindows\.' <<<"$out" && ! grep -q '^\[  SKIPPED \]' <<<"$out"
