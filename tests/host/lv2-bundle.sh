#!/usr/bin/env bash
# The LV2 bundle as Debian's LV2 tools see it: listed, described, with two audio inputs and
# two audio outputs. (lv2apply itself cannot run it: it handles audio and control ports only,
# and JUCE's LV2 plug-ins need their atom ports for parameter messages and the transport.)
# Usage: lv2-bundle.sh LV2_BUNDLE_FOLDER
set -euo pipefail
# The bundle's folder, and the LV2 specification's own bundles (Debian's lv2-dev), in which the
# plug-in classes are defined.
export LV2_PATH="$(dirname "$1"):/usr/lib/lv2"
uri="urn:halvorn-audio:tovrel"

lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri" >&2; exit 1; }
info=$(lv2info "$uri")
grep -q "Name: *Tovrel" <<<"$info" || { echo "lv2info shows no name" >&2; exit 1; }
# Hosts sort plug-ins by class: a chorus (a kind of modulator), not a bare "Plugin".
grep -Eq "^[[:space:]]*Class: *Chorus Plugin$" <<<"$info" || { echo "lv2info shows no chorus class: $(grep Class: <<<"$info")" >&2; exit 1; }
# An author address hosts can write to, not an empty one that resolves to the bundle's file.
email=$(sed -n 's/^[[:space:]]*Author Email: *//p' <<<"$info")
[ "$email" = "mailto:packages@halvorn.audio" ] || { echo "lv2info's author e-mail is '$email'" >&2; exit 1; }

# lv2info lists a port's classes one per line, in no fixed order: sort them by port.
read -r inputs outputs < <(awk '
  function count() { if (audio && input) ins++; if (audio && output) outs++ }
  /^[[:space:]]*Port [0-9]+:/ { if (inPort) count(); inPort = 1; audio = input = output = 0; next }
  inPort && /lv2core#AudioPort/ { audio = 1 }
  inPort && /lv2core#InputPort/ { input = 1 }
  inPort && /lv2core#OutputPort/ { output = 1 }
  END { if (inPort) count(); print ins + 0, outs + 0 }' <<<"$info")

[ "$inputs" -eq 2 ] && [ "$outputs" -eq 2 ] || { echo "expected 2 audio inputs and 2 audio outputs, found $inputs and $outputs" >&2; exit 1; }

# The host's preset menu: the six factory presets, each with its name (the hosting tests load
# them and compare them with the factory table).
presets=$(awk '/^[[:space:]]*Presets:/ { listing = 1; next }
  listing && /^[[:space:]]*$/ { exit }
  listing { sub (/^[[:space:]]+/, ""); print }' <<<"$info")
[ "$(grep -c . <<<"$presets")" -eq 6 ] || { echo "expected six named presets, lv2info lists: [$presets]" >&2; exit 1; }
echo "ok: $uri is a valid bundle with stereo in and out and six presets: $(paste -sd, <<<"$presets")"
