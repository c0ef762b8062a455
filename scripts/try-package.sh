#!/usr/bin/env bash
# Installs the Debian package into a pristine Debian 12 root, as a producer's machine would get
# it, and shows that it works there with runtime packages only: no development package and no
# compiler come with it, LV2 hosts find the plug-in and its six presets, the man pages, desktop
# entry and changelog are in place, the renderer runs, the Standalone's editor draws its page (a
# screenshot is written beside the package), and removing the package leaves no plug-in behind.
# Needs root (debootstrap, chroot). TOVREL_PRISTINE_ROOT names a minimal Debian 12 root made
# earlier, to copy instead of running debootstrap.
# Usage: scripts/try-package.sh out/tovrel_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
shot="${deb%.deb}-standalone.png"
root=$(mktemp -d /var/tmp/tovrel-try-XXXXXX)
cleanup() {
  for m in dev/pts dev/shm dev proc sys; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
say() { printf '\n== %s\n' "$*"; }

if [ -n "${TOVREL_PRISTINE_ROOT:-}" ]; then
  rmdir "$root" && cp -a "$TOVREL_PRISTINE_ROOT" "$root"
else
  mirror=$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }' | grep -v -- -security | head -n1)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list)
  command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null && rm -f "$root/etc/apt/sources.list" || true
fi
# WebKit shares memory through /dev/shm, a mount of its own under /dev.
for m in proc sys dev dev/pts dev/shm; do mount --bind "/$m" "$root/$m"; done
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive HOME=/root "$@"; }

say "apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >/dev/null
# The tools to look with: an LV2 lister and a virtual display (neither is a -dev package).
in_root apt-get install -y -qq --no-install-recommends lilv-utils xvfb xauth x11-apps >/dev/null

say "development packages and compilers on the root"
in_root sh -c "dpkg-query -W -f='\${Package}\n' | grep -- '-dev\$' || echo 'no -dev package'"
in_root sh -c 'for c in cc gcc g++ c++ clang; do command -v $c; done; true' | grep . || echo "no compiler"

say "lv2ls and the presets lv2info lists"
in_root lv2ls | grep -i tovrel
# (awk reads on to the end: leaving early would break lv2info's pipe.)
in_root lv2info urn:halvorn-audio:tovrel | awk '/Presets:/ { on = 1; next } on && /^[[:space:]]*$/ { on = 0 } on { sub (/^[[:space:]]+/, ""); print "  " $0 }'

say "man pages, desktop entry, icons and documents"
in_root dpkg -L tovrel | grep -E '^/usr/share/(man/man1|applications|icons/hicolor/[^/]+/apps|doc/tovrel)/.'
in_root sh -c 'zcat /usr/share/doc/tovrel/changelog.gz | head -n1'

say "tovrel-render --version"
in_root tovrel-render --version

say "the Standalone under Xvfb"
# Started by name through PATH from the root folder, as a desktop's menu starts it.
in_root sh -c 'cd / && Xvfb :7 -screen 0 1024x768x24 >/dev/null 2>&1 & x=$!; sleep 2
  DISPLAY=:7 tovrel >/tmp/tovrel.log 2>&1 & t=$!; sleep 20
  DISPLAY=:7 xwd -root -silent > /tmp/screen.xwd
  if kill $t 2>/dev/null; then echo "the Standalone was running after 20 s"; else echo "the Standalone had ended:"; cat /tmp/tovrel.log; fi
  kill $x'
convert "$root/tmp/screen.xwd" "$shot" && echo "screenshot: $shot"

say "apt-get remove tovrel"
in_root apt-get remove -y -qq tovrel >/dev/null
left=$(in_root sh -c 'ls -d /usr/lib/lv2/Tovrel.lv2 /usr/lib/vst3/Tovrel.vst3 /usr/bin/tovrel /usr/bin/tovrel-render /usr/share/man/man1/tovrel*.1.gz 2>/dev/null' || true)
[ -z "$left" ] && echo "no plug-in or program left" || { echo "left behind: $left"; exit 1; }
