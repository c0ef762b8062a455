#!/usr/bin/env bash
# Builds the Debian package of Tovrel from a release build:
#   out/tovrel_<version>_<arch>.deb
# Its files are what the build's install rules (cmake/Install.cmake) put under /usr, with the
# binaries stripped. Its dependencies are the runtime libraries the binaries link (from
# dpkg-shlibdeps) and the ones the editor opens when it starts (WebKitGTK, GTK, libsoup); no
# development package. Prints the package's path on standard output and nothing else.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
exec 3>&1 1>&2
umask 022

"$TOVREL_ROOT/scripts/setup.sh" >/dev/null
configure release "$TOVREL_BUILD_DIR"
with_display cmake --build "$TOVREL_BUILD_DIR" --target Tovrel_VST3 Tovrel_LV2 Tovrel_CLAP Tovrel_Standalone tovrel-render TovrelInstallFiles

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TOVREL_BUILD_DIR/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package: no project version in $TOVREL_BUILD_DIR/CMakeCache.txt" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/debian/tovrel"
DESTDIR="$stage" cmake --install "$TOVREL_BUILD_DIR" --prefix /usr

# Stripped as Debian's own packaging strips them: symbols the loader does not need, and the
# compiler's notes.
mapfile -t binaries < <(find "$stage" -type f \( -perm -u+x -o -name '*.so' -o -name '*.clap' \) | sort)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"

# dpkg-shlibdeps reads the package's name from a source control file in debian/ beside the
# package's folder, and knows that folder by its DEBIAN/.
install -d "$stage/DEBIAN"
printf 'Source: tovrel\n\nPackage: tovrel\nArchitecture: any\n' > "$work/debian/control"
linked=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')
runtime="libwebkit2gtk-4.1-0, libgtk-3-0, libsoup-3.0-0"

cat > "$stage/DEBIAN/control" <<CONTROL
Package: tovrel
Version: $version
Architecture: $arch
Maintainer: Halvorn Audio <packages@halvorn.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $linked, $runtime
Section: sound
Priority: optional
Homepage: https://halvorn.audio
Description: tape-style wobble and unison thickener (VST3, LV2, CLAP, standalone)
 Tovrel thickens and animates a track with two pitch-modulation engines built
 on modulated delay lines: a tape-style Wobble and a Unison of two to seven
 voices, cross-faded by Blend, with a focus band, pre-delay with feedback,
 dry/wet mix, stereo width and a mono-safe stage. This package holds the VST3,
 LV2 and CLAP plug-ins, the standalone application and the offline renderer
 tovrel-render.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"

mkdir -p "$TOVREL_ROOT/out"
deb="$TOVREL_ROOT/out/tovrel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb" >&3
