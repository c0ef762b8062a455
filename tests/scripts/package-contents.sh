#!/usr/bin/env bash
# The Debian package, unpacked and held against facts from outside the script that made it:
# the build's version (in the control file and the changelog's top entry); a Depends that
# names the package of every library its binaries link or the editor opens (WebKitGTK, GTK,
# libsoup), and no development package; every file a user expects where Debian puts it; the
# packaged LV2 bundle as Debian's LV2 tools see it, with one preset per program, named as the
# factory presets are; and lintian finding no error.
# Usage: package-contents.sh PACKAGE.deb VERSION [TOVREL_RENDER]
#   VERSION        the build's project version (CMAKE_PROJECT_VERSION in its CMakeCache.txt)
#   TOVREL_RENDER  the build's renderer: its `--list-presets --json` names the factory presets.
#                  A renderer without that option leaves it to the build's factory-presets.json,
#                  and with neither the names come from presets/FactoryPresets.cpp.
set -euo pipefail
deb=$(realpath "$1")
version=$2
render=${3:-}
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"

# --- Name and version: the build's, in the control file and atop the changelog.
[ "$(dpkg-deb -f "$deb" Package)" = tovrel ] || fail "package name is not tovrel"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), the build's is $version"
changelog="$unpacked/usr/share/doc/tovrel/changelog.gz"
[ -f "$changelog" ] || fail "no /usr/share/doc/tovrel/changelog.gz in the package"
zcat "$changelog" > "$work/changelog"
top=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$top" = "$version" ] || fail "the changelog's top entry is $top, the build is $version: add an entry to packaging/changelog"

# --- Files where Debian puts them.
arch_folder="$(uname -m)-linux"
for path in /usr/lib/vst3/Tovrel.vst3/Contents/$arch_folder/Tovrel.so /usr/lib/lv2/Tovrel.lv2/manifest.ttl \
            /usr/lib/lv2/Tovrel.lv2/libTovrel.so /usr/lib/clap/Tovrel.clap /usr/bin/tovrel /usr/bin/tovrel-render \
            /usr/share/man/man1/tovrel.1.gz /usr/share/man/man1/tovrel-render.1.gz \
            /usr/share/applications/tovrel.desktop /usr/share/icons/hicolor/48x48/apps/tovrel.png \
            /usr/share/icons/hicolor/256x256/apps/tovrel.png /usr/share/doc/tovrel/copyright; do
  [ -f "$unpacked$path" ] || fail "no $path in the package"
done
development=$(cd "$unpacked" && find . -path ./usr/include -o -name '*.a' -o -name '*.pc' | sed 's|^\.||')
[ -z "$development" ] || fail "development files in the package: $development"

# --- Depends: the package owning each library the binaries link (their NEEDED entries) or
# that the editor opens by name when it starts, as this machine's dpkg database knows them.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | grep .)
dev=$(grep -- '-dev$' <<<"$depended" || true)
[ -z "$dev" ] || fail "depends on a development package: $dev"

owners() {  # the installed packages that hold a file named $1
  dpkg-query -S "*/$1" 2>/dev/null | sed 's|: /.*||; s/, /\n/g' | sed 's/:.*//' | sort -u
}
checked=0
webkit=no
while IFS= read -r -d '' file; do
  [ "$(od -An -tx1 -N4 "$file" | tr -d ' ')" = 7f454c46 ] || continue
  libraries=$( { objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }'
                 grep -aoE 'lib(webkit2gtk-4\.1|gtk-3|soup-3\.0)\.so\.[0-9]+' "$file" || true; } | sort -u)
  grep -q '^libwebkit2gtk' <<<"$libraries" && webkit=yes
  for library in $libraries; do
    packages=$(owners "$library")
    [ -n "$packages" ] || fail "no installed package has $library, which ${file#"$unpacked"} loads"
    grep -qxF -f <(printf '%s\n' "$packages") <<<"$depended" \
      || fail "Depends names none of $(paste -sd/ <<<"$packages") (for $library, which ${file#"$unpacked"} loads): $depends"
  done
  checked=$((checked + 1))
done < <(find "$unpacked" -type f -print0)
[ "$checked" -eq 5 ] || fail "expected 5 binaries (Standalone, renderer, VST3, LV2, CLAP), found $checked"
[ "$webkit" = yes ] || fail "no binary names the WebKitGTK library the editor opens"

# --- The packaged LV2 bundle, as a host finds it once the package is installed.
bundle="$unpacked/usr/lib/lv2/Tovrel.lv2"
"$source_root/tests/host/lv2-bundle.sh" "$bundle" >/dev/null || fail "the packaged LV2 bundle fails tests/host/lv2-bundle.sh"

# Its presets: one for each of the programs 0, 1, 2..., named as the factory presets are.
lv2_presets=$(cat "$bundle"/*.ttl | awk '
  /^<[^>]*>/ { preset = 0; label = ""; program = "" }
  /a pset:Preset/ { preset = 1 }
  match($0, /rdfs:label "[^"]*"/) { label = substr($0, RSTART + 12, RLENGTH - 13) }
  match($0, /Program> "[0-9]+"/) { program = substr($0, RSTART + 10, RLENGTH - 11) }
  /[[:space:]]\.[[:space:]]*$/ { if (preset) print program "\t" label; preset = 0 }' | sort -n)
programs=$(cut -f1 <<<"$lv2_presets" | paste -sd' ')
[ "$programs" = "$(seq -s' ' 0 $(($(grep -c . <<<"$lv2_presets") - 1)))" ] \
  || fail "the LV2 presets do not load the programs 0, 1, 2... one each: [$(paste -sd, <<<"$lv2_presets" | tr '\t' ' ')]"

factory_json=${render:+$(dirname "$render")/../factory-presets.json}
if [ -n "$render" ] && json=$("$render" --list-presets --json 2>/dev/null) && jq -e . >/dev/null 2>&1 <<<"$json"; then
  reference="tovrel-render --list-presets --json"
elif [ -n "$factory_json" ] && [ -f "$factory_json" ]; then
  reference=$(realpath "$factory_json")
  json=$(cat "$factory_json")
else
  reference="presets/FactoryPresets.cpp"
  json=$(sed -n '/names *{/,/};/p' "$source_root/presets/FactoryPresets.cpp" | grep -o '"[^"]*"' | jq -s 'map({ name: . })')
fi
factory_names=$(jq -r '(if type == "array" then . else .presets end) | .[] | select(.factory != false) | .name' <<<"$json" | LC_ALL=C sort)
[ -n "$factory_names" ] || fail "$reference names no factory preset"
lv2_names=$(cut -f2 <<<"$lv2_presets" | LC_ALL=C sort)
[ "$lv2_names" = "$factory_names" ] \
  || fail "the LV2 presets are [$(paste -sd, <<<"$lv2_names")]; $reference lists [$(paste -sd, <<<"$factory_names")]"

# --- lintian, last: Debian's own judgement of the whole package. Its warnings are shown; an
# error fails, and so does a lintian that could not look (a failing status without errors).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
status=0
lintian "$deb" > "$work/lintian" 2>&1 || status=$?
report=$(grep -v '^running with root privileges' "$work/lintian" || true)
[ -z "$report" ] || printf '%s\n' "$report" >&2
errors=$(grep '^E: ' <<<"$report" || true)
[ -z "$errors" ] || fail "lintian reports errors:
$errors"
[ "$status" -eq 0 ] || fail "lintian ended with status $status"

echo "ok: $(basename "$deb"): version $version (control, changelog), lintian without errors, depends on" \
     "$(grep -c . <<<"$depended") packages covering what its $checked binaries load, LV2 presets as" \
     "$reference lists them: $(paste -sd, <<<"$lv2_presets" | tr '\t' ' ')"
