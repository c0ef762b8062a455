#!/usr/bin/env bash
# The built CLAP as a third-party host sees it: Qtractor's plug-in scanner (Debian's qtractor,
# run headless) must list it as a stereo effect (two audio inputs, two outputs, no MIDI) with an
# editor, and with the parameters the renderer lists plus the host's bypass.
# Usage: clap-scan.sh TOVREL.clap TOVREL_RENDER
set -euo pipefail
clap=$(realpath "$1")
render=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n1 || true)
[ -n "$scanner" ] || fail "Qtractor's plug-in scanner is not installed (Debian package qtractor)"

# The scanner answers one line per plug-in a file holds: type, name, audio ins:outs, MIDI
# ins:outs, parameters in:out, flags, then its file and identity.
listing=$(printf 'CLAP:%s\n' "$clap" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>/dev/null | tr '\r' '\n' | grep '^CLAP|' || true)
[ "$(grep -c . <<<"$listing")" -eq 1 ] || fail "the scanner should list one plug-in in $clap, it listed: ${listing:-nothing}"

IFS='|' read -r type name audio midi parameters flags _ <<<"$listing"
parameters_listed=$(( $("$render" --list-parameters --json | jq length) + 1 ))
[ "$name" = Tovrel ] || fail "named '$name', not Tovrel: $listing"
[ "$audio" = 2:2 ] || fail "audio ins:outs $audio, not 2:2: $listing"
[ "$midi" = 0:0 ] || fail "MIDI ins:outs $midi, not 0:0: $listing"
[ "$parameters" = "$parameters_listed:0" ] || fail "parameters in:out $parameters, not $parameters_listed:0: $listing"
grep -qw GUI <<<"$flags" || fail "no editor among its flags: $listing"
echo "$listing"
