#!/usr/bin/env bash
# The README's two commands as a newcomer meets them, on a fresh Debian 12: a minimal
# root (mmdebstrap --variant=minbase) with only git and make, /proc, /dev and /dev/pts
# mounted; in it, `git clone`, then `make test` (which installs the packages it lacks)
# and `make play`, checked for the title screen on an 80x25 tmux pane. Run as root on
# a Debian machine with mmdebstrap and tmux; takes some minutes (the downloads and two
# builds). Not part of `make test`.
#
#   tools/fresh-debian-check.sh [ROOT_DIR]      (default /var/tmp/grapplon-fresh, made anew)
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
root=${1:-/var/tmp/grapplon-fresh}
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
socket=grapplon-fresh-$$

say() { printf '\n== %s\n' "$*"; }
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  for m in dev/pts dev proc; do mountpoint -q "$root/$m" && umount "$root/$m"; done
  return 0
}
trap cleanup EXIT

say "a minimal Debian root with git and make, from the mirrors in $sources"
rm -rf "$root"
mmdebstrap --variant=minbase --include=git,make bookworm "$root" "$sources"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# The repository as `git clone` fetches it: this checkout's HEAD, as a bundle.
git -C "$repo" bundle create "$root/tmp/grapplon.bundle" HEAD
in_root() {
  nice -n 10 chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=xterm-256color \
    /bin/bash -c "$1"
}

say "git clone"
in_root 'cd /root && git clone -q /tmp/grapplon.bundle grapplon && git -C grapplon log --oneline -1'

say "make test"
in_root 'cd /root/grapplon && make test'

say "make play, on an 80x25 terminal"
tmux -L "$socket" new-session -d -x 80 -y 25 \
  "chroot '$root' /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=xterm-256color \
   /bin/bash -c 'cd /root/grapplon && make play; echo make play ended \$?; read'"
# The release build comes first; then the title screen.
for _ in $(seq 600); do
  screen=$(tmux -L "$socket" capture-pane -p)
  if grep -q "The Multi-Node Wrestling Door" <<<"$screen"; then
    printf '%s\n' "$screen"
    say "make play shows the title: the fresh root holds"
    exit 0
  fi
  grep -q "make play ended" <<<"$screen" && break
  sleep 1
done
printf '%s\n' "$screen"
say "make play did not show the title"
exit 1
