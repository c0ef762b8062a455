#!/usr/bin/env bash
# Builds the Debian package of Tovrel from a release build:
#   out/tovrel_<version>_<arch>.deb
# with the VST3 and LV2 plug-ins in /usr/lib, the Standalone and the renderer in /usr/bin, the
# renderer's man page, a desktop entry and icon, and the copyright file. Its dependencies are the
# runtime libraries the binaries link (from dpkg-shlibdeps) and the ones the editor opens when it
# starts (WebKitGTK, GTK, libsoup); no development package.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOVREL_ROOT/scripts/setup.sh" >/dev/null
configure release "$TOVREL_BUILD_DIR"
with_display cmake --build "$TOVREL_BUILD_DIR" --target Tovrel_VST3 Tovrel_LV2 Tovrel_Standalone tovrel-render >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TOVREL_BUILD_DIR/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package: no project version in $TOVREL_BUILD_DIR/CMakeCache.txt" >&2; exit 1; }

artefacts="$TOVREL_BUILD_DIR/Tovrel_artefacts/Release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/tovrel"

install -d "$stage/usr/lib/vst3" "$stage/usr/lib/lv2" "$stage/usr/bin" "$stage/usr/share/man/man1" \
  "$stage/usr/share/applications" "$stage/usr/share/icons/hicolor/256x256/apps" \
  "$stage/usr/share/icons/hicolor/48x48/apps" "$stage/usr/share/doc/tovrel"
cp -r "$artefacts/VST3/Tovrel.vst3" "$stage/usr/lib/vst3/"
cp -r "$artefacts/LV2/Tovrel.lv2" "$stage/usr/lib/lv2/"
install -m 755 "$artefacts/Standalone/Tovrel" "$stage/usr/bin/tovrel"
install -m 755 "$TOVREL_BUILD_DIR/tools/tovrel-render" "$stage/usr/bin/tovrel-render"
binaries=("$stage/usr/bin/tovrel" "$stage/usr/bin/tovrel-render"
          "$stage/usr/lib/vst3/Tovrel.vst3/Contents/$(uname -m)-linux/Tovrel.so"
          "$stage/usr/lib/lv2/Tovrel.lv2/libTovrel.so")
strip --strip-unneeded "${binaries[@]}"
find "$stage" -type d -exec chmod 755 {} + && find "$stage/usr/lib" -type f -name '*.ttl' -exec chmod 644 {} +

# The man page is the README's section on the renderer.
{
  printf '%% TOVREL-RENDER 1 "" "Tovrel %s" "User Commands"\n\n# NAME\n\ntovrel-render - run audio files through Tovrel offline\n\n' "$version"
  printf '# DESCRIPTION\n\n'
  awk '/^### The offline renderer/ { on = 1; next } on && /^##/ { exit } on' "$TOVREL_ROOT/README.md"
  printf '\n# SEE ALSO\n\nThe Tovrel README, and **tovrel-render --help**.\n'
} | go-md2man | gzip -9n > "$stage/usr/share/man/man1/tovrel-render.1.gz"

install -m 644 "$TOVREL_ROOT/packaging/tovrel.desktop" "$stage/usr/share/applications/tovrel.desktop"
"$TOVREL_ROOT/art/make-icon.sh" "$stage/usr/share/icons/hicolor/256x256/apps/tovrel.png" 256
"$TOVREL_ROOT/art/make-icon.sh" "$stage/usr/share/icons/hicolor/48x48/apps/tovrel.png" 48
install -m 644 "$TOVREL_ROOT/packaging/copyright" "$stage/usr/share/doc/tovrel/copyright"

# dpkg-shlibdeps reads the package's name from a control file beside the files it examines.
mkdir -p "$work/debian"
printf 'Source: tovrel\n\nPackage: tovrel\nArchitecture: any\n' > "$work/debian/control"
linked=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
runtime="libwebkit2gtk-4.1-0, libgtk-3-0, libsoup-3.0-0"

install -d "$stage/DEBIAN"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: tovrel
Version: $version
Architecture: $arch
Maintainer: Halvorn Audio <https://halvorn.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $linked, $runtime
Section: sound
Priority: optional
Homepage: https://halvorn.audio
Description: tape-style wobble and unison thickener (VST3, LV2, standalone)
 Tovrel thickens and animates a track with two pitch-modulation engines built
 on modulated delay lines: a tape-style Wobble and a Unison of two to seven
 voices, cross-faded by Blend, with a focus band, pre-delay with feedback,
 dry/wet mix, stereo width and a mono-safe stage. This package holds the VST3
 and LV2 plug-ins, the standalone application and the offline renderer
 tovrel-render.
CONTROL

mkdir -p "$TOVREL_ROOT/out"
deb="$TOVREL_ROOT/out/tovrel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
