#!/usr/bin/env bash
# Installs what Tovrel needs to build and test on Debian 12, and fetches the
# pinned JUCE source tree into a cache folder outside the repository, with the
# fixes in patches/juce applied.
# Safe to run again: it only does work that is still missing.
# Standard output carries one line, the JUCE tree's path, for the scripts that read it; what
# apt, dpkg and the rest print goes to standard error.
set -euo pipefail
exec 3>&1 1>&2

JUCE_VERSION="8.0.6+ds-2"
JUCE_CACHE="${TOVREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovrel}"
JUCE_DIR="$JUCE_CACHE/juce-${JUCE_VERSION}"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libasound2-dev libjack-jackd2-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
  libcurl4-openssl-dev libjpeg-dev libpng-dev zlib1g-dev
  xvfb xauth x11-apps xdotool imagemagick librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev lilv-utils lv2-dev lintian
  clang libclang-rt-14-dev qemu-user g++-aarch64-linux-gnu go-md2man
  chromium fonts-liberation2 fonts-dejavu-core nodejs npm
  fonttools python3-brotli emscripten jq dpf-source qtractor
)

say() { printf 'setup: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # nodejs may come from another origin than Debian; any working node+npm will do.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local kept=()
    for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || kept+=("$p"); done
    missing=("${kept[@]}")
  fi
  [ "${#missing[@]}" -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  as_root apt-get update -qq || die "cannot reach the package archive (apt-get update failed)"
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "package installation failed; check the package archive is reachable"
}

# The Debian mirror this machine already uses, from its own apt configuration.
debian_mirror() {
  local uri
  uri=$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | awk '{print $2}' | grep -v -- '-security' | grep -E '/debian/?$' | head -n1 || true)
  if [ -z "$uri" ]; then
    uri=$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
          | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
          | grep -v -- '-security' | grep -E '/debian/?$' | head -n1 || true)
  fi
  [ -n "$uri" ] || die "no Debian archive found in this machine's apt configuration"
  printf '%s\n' "${uri%/}"
}

PATCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/patches/juce"
SOURCE_DIR="$JUCE_CACHE/source-${JUCE_VERSION}"
PATCH_STAMP=".tovrel-patches"

# A checksum line for the series file and for each patch, in series order: a tree whose stamp
# holds exactly these lines has exactly these patches applied (the build checks it too).
patch_set_id() {
  (cd "$PATCH_DIR" && sha256sum series $(cat series))
}

download_juce_source() {
  ls "$SOURCE_DIR"/juce_*.dsc >/dev/null 2>&1 && return 0
  local mirror work
  mirror=$(debian_mirror)
  work=$(mktemp -d)
  trap 'rm -rf "$work"; trap - RETURN' RETURN
  mkdir -p "$work/lists/partial" "$work/parts" "$work/files"
  cat > "$work/trixie.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local apt_opts=(-o "Dir::Etc::SourceList=$work/trixie.sources"
                  -o "Dir::Etc::SourceParts=$work/parts"
                  -o "Dir::State::Lists=$work/lists"
                  -o "APT::Sandbox::User=root")
  say "fetching JUCE source package juce=$JUCE_VERSION"
  apt-get "${apt_opts[@]}" update -qq \
    || die "cannot reach the package archive for the JUCE source package"
  (cd "$work/files" && apt-get "${apt_opts[@]}" source --download-only -qq "juce=$JUCE_VERSION") \
    || die "could not download the JUCE source package juce=$JUCE_VERSION"
  mkdir -p "$JUCE_CACHE"
  rm -rf "$SOURCE_DIR"
  mv "$work/files" "$SOURCE_DIR"
}

# Unpacks the source package (Debian's own patches included) and applies ours, the way
# Debian carries fixes: small files in patches/juce, listed in order in its series file.
fetch_juce() {
  local wanted
  wanted=$(patch_set_id)
  if [ -f "$JUCE_DIR/CMakeLists.txt" ] && [ "$(cat "$JUCE_DIR/$PATCH_STAMP" 2>/dev/null)" = "$wanted" ]; then
    return 0
  fi
  download_juce_source
  local tree="$JUCE_DIR.partial"
  rm -rf "$tree"
  dpkg-source --no-check -x "$SOURCE_DIR"/juce_*.dsc "$tree" >/dev/null \
    || die "could not unpack the JUCE source package"
  local name
  while read -r name; do
    [ -n "$name" ] || continue
    if ! patch -d "$tree" -p1 --batch --forward --dry-run -s < "$PATCH_DIR/$name" >/dev/null; then
      rm -rf "$tree"
      die "patches/juce/$name no longer applies to juce=$JUCE_VERSION; refresh it against the new tree or drop it from patches/juce/series"
    fi
    patch -d "$tree" -p1 --batch --forward -s < "$PATCH_DIR/$name" >/dev/null
    say "applied patches/juce/$name"
  done < "$PATCH_DIR/series"
  printf '%s\n' "$wanted" > "$tree/$PATCH_STAMP"
  rm -rf "$JUCE_DIR"
  mv "$tree" "$JUCE_DIR"
  say "JUCE $JUCE_VERSION with $(grep -c . "$PATCH_DIR/series") patches is in $JUCE_DIR"
}

install_packages
fetch_juce
printf '%s\n' "$JUCE_DIR" >&3
