#!/usr/bin/env bash
# The LV2 bundle as Debian's LV2 tools see it: listed, described, with stereo audio ports.
# (lv2apply itself cannot run it: it handles audio and control ports only, and JUCE's LV2
# plug-ins need their atom ports for parameter messages and the transport.)
# Usage: lv2-bundle.sh LV2_BUNDLE_FOLDER
set -euo pipefail
export LV2_PATH=$(dirname "$1")
uri="urn:halvorn-audio:tovrel"

lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri" >&2; exit 1; }
info=$(lv2info "$uri")
grep -q "Name: *Tovrel" <<<"$info" || { echo "lv2info shows no name" >&2; exit 1; }
[ "$(grep -c 'Type: *http://lv2plug.in/ns/lv2core#AudioPort' <<<"$info")" -eq 4 ] || { echo "expected four audio ports" >&2; exit 1; }
echo "ok: $uri is a valid bundle with stereo in and out"
