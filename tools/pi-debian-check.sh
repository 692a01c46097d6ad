#!/usr/bin/env bash
# The Raspberry Pi package as a sysop meets it: the .deb of ARCH (arm64 or armhf, built by
# `tools/cross-build.sh ARCH package`) installed with dpkg into a minimal Debian 12 root of
# that architecture (mmdebstrap --arch, the mirror's packages, run through qemu-user's
# binfmt), with only the libraries its Depends line names; there `grapplon --version`,
# `grapplon --setup DIR`, and a local session on an 80x25 tmux pane: the title, the
# sysop's status block, ENTER, and the first question. Run as root on a Debian machine
# (installs mmdebstrap and tmux when missing); takes a few minutes. Not part of `make test`.
#
#   tools/pi-debian-check.sh ARCH [ROOT_DIR]     (default /var/tmp/grapplon-ARCH, made anew)
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
arch=${1:?usage: tools/pi-debian-check.sh arm64|armhf [ROOT_DIR]}
root=${2:-/var/tmp/grapplon-$arch}
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
socket=grapplon-pi-$$

say() { printf '\n== %s\n' "$*"; }
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  for m in dev/pts dev proc; do mountpoint -q "$root/$m" && umount "$root/$m"; done
  return 0
}
trap cleanup EXIT

for tool in mmdebstrap tmux; do
  command -v "$tool" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$tool"
done

say "the $arch package (tools/cross-build.sh $arch package)"
(cd "$repo" && tools/cross-build.sh "$arch" package)
deb=$(ls -t "$repo/build/$arch-package"/grapplon_*_"$arch".deb | head -n 1)
version=$(dpkg-deb -f "$deb" Version)
# The Depends line without its version limits: the only packages the root gets besides
# a minimal Debian.
depends=$(dpkg-deb -f "$deb" Depends | sed -e 's/ *([^)]*)//g' -e 's/ //g')

say "a minimal Debian 12 root of $arch with $depends"
rm -rf "$root"
mmdebstrap --arch="$arch" --variant=minbase --include="$depends" bookworm "$root" "$sources"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/"
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=xterm-256color \
    /bin/bash -c "$1"
}
[ "$(in_root 'dpkg --print-architecture')" = "$arch" ]

say "dpkg -i $(basename "$deb")"
in_root "dpkg -i /tmp/$(basename "$deb")"

say "grapplon --version"
shown=$(in_root 'grapplon --version')
echo "$shown"
[ "$shown" = "grapplon $version" ]

say "grapplon --setup /srv/grapplon"
in_root 'grapplon --setup /srv/grapplon'
for f in door.cfg open.ans open.asc instruct.ans instruct.asc; do
  [ -f "$root/srv/grapplon/$f" ] || { echo "--setup left no $f" >&2; exit 1; }
done

say "grapplon LOCAL, on an 80x25 terminal"
tmux -L "$socket" new-session -d -x 80 -y 25 \
  "chroot '$root' /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=xterm-256color \
   /bin/bash -c 'cd /srv/grapplon && grapplon LOCAL; echo grapplon ended \$?; read'"
# Waits up to a minute for TEXT on the pane.
shows() {
  for _ in $(seq 120); do
    screen=$(tmux -L "$socket" capture-pane -p)
    grep -q "$1" <<<"$screen" && return 0
    grep -q "grapplon ended" <<<"$screen" && break
    sleep 0.5
  done
  printf '%s\n' "$screen"
  echo "the local session did not show: $1" >&2
  return 1
}
shows "The Multi-Node Wrestling Door"
shows "HOME=Help"
tmux -L "$socket" send-keys Enter
shows "What do you want to call Yourself?"
tmux -L "$socket" capture-pane -p
say "the $arch package installs and runs in a Debian root of its own architecture"
