#!/usr/bin/env bash
# The Debian package as dpkg reads it: the build's version, runtime dependencies only (the
# editor's WebKitGTK among them, no -dev package), and every file a user expects where Debian
# puts them.
# Usage: package-contents.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = tovrel ] || fail "package name is not tovrel"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), the build's is $version"

depends=$(dpkg-deb -f "$deb" Depends)
grep -q -- '-dev\b' <<<"$depends" && fail "depends on a development package: $depends"
for runtime in libwebkit2gtk-4.1-0 libgtk-3-0 libsoup-3.0-0 libc6 libstdc++6; do
  grep -q "\b$runtime\b" <<<"$depends" || fail "no $runtime in Depends: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in /usr/lib/vst3/Tovrel.vst3/Contents/x86_64-linux/Tovrel.so /usr/lib/lv2/Tovrel.lv2/manifest.ttl \
            /usr/lib/lv2/Tovrel.lv2/libTovrel.so /usr/bin/tovrel /usr/bin/tovrel-render \
            /usr/share/man/man1/tovrel-render.1.gz /usr/share/applications/tovrel.desktop \
            /usr/share/icons/hicolor/256x256/apps/tovrel.png /usr/share/doc/tovrel/copyright; do
  [ "$(uname -m)" = x86_64 ] || path=${path/x86_64-linux/$(uname -m)-linux}
  grep -qx "$path" <<<"$contents" || fail "no $path in the package"
done
grep -q '^/usr/include\|\.a$' <<<"$contents" && fail "development files in the package"

echo "ok: $(basename "$deb"): version $version, $(grep -c . <<<"$contents") entries, depends on $(tr ',' '\n' <<<"$depends" | grep -c .) runtime packages"
