#!/usr/bin/env bash
# How often an LV2 host wakes up with one plug-in loaded and nothing to do: jalv on JACK's
# dummy driver (period 256 at 48 kHz), no editor, no input. Prints the host's context switches
# a second, all its threads together; JACK's own process thread accounts for about 188 of them.
# Usage: bench/host/wakeups.sh PLUGIN_URI [SECONDS]   (e.g. urn:halvorn-audio:tovrel, or a Debian peer's URI)
set -euo pipefail
uri=$1
seconds=${2:-10}

export JACK_DEFAULT_SERVER="wakeups-$$"
jackd --no-realtime -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
jack=$!
host=
trap 'kill $host $jack 2>/dev/null || true; wait 2>/dev/null || true' EXIT
sleep 1

# jalv reads commands from its standard input; keep it open and empty.
sleep $((seconds + 10)) | jalv -n wakeups "$uri" >/dev/null 2>&1 &
sleep 3
host=$(pgrep -n -x jalv)

switches() {
  local total=0 n
  for status in /proc/"$host"/task/*/status; do
    n=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$status" 2>/dev/null || echo 0)
    total=$((total + n))
  done
  echo "$total"
}

before=$(switches)
sleep "$seconds"
after=$(switches)
echo "$uri: $(( (after - before) / seconds )) wake-ups a second ($(ls /proc/"$host"/task | wc -l) threads)"
