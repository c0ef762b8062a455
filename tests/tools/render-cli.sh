#!/usr/bin/env bash
# The renderer as a user runs it: exit codes, one-line errors, files written.
# Usage: render-cli.sh TOVREL_RENDER TOVREL_DEMO_SIGNAL VERSION
set -euo pipefail
render=$1
demo_signal=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_DATA_HOME="$work/data"

"$demo_signal" "$work/in.wav"
"$render" "$work/in.wav" "$work/out.wav" --preset "Supersaw Synth" --set mix=80
[ -s "$work/out.wav" ] || { echo "no output written" >&2; exit 1; }

expect_error() {
  local expected=$1; shift
  local output status=0
  output=$("$render" "$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || { echo "FAIL: '$*' succeeded" >&2; exit 1; }
  local errors
  errors=$(grep '^tovrel-render: error:' <<<"$output" || true)
  [ "$(grep -c . <<<"$errors")" -eq 1 ] || { echo "FAIL: '$*' gave no single error line: $output" >&2; exit 1; }
  grep -q "$expected" <<<"$errors" || { echo "FAIL: '$*' said: $errors" >&2; exit 1; }
}

expect_error "does not exist" "$work/missing.wav" "$work/o.wav"
expect_error "refusing to overwrite the input" "$work/in.wav" "$work/in.wav"
expect_error "unknown parameter" "$work/in.wav" "$work/o.wav" --set loudness=3
expect_error "out of range" "$work/in.wav" "$work/o.wav" --set feedback=95
expect_error "could not load preset" "$work/in.wav" "$work/o.wav" --preset "No Such Preset"
expect_error "unknown option" "$work/in.wav" "$work/o.wav" --fast
[ "$("$render" --version)" = "tovrel-render $version" ] || { echo "FAIL: --version said: $("$render" --version)" >&2; exit 1; }
# The parameter table for people and as JSON: every ID once, with what --set takes.
list=$("$render" --list-parameters)
grep -q '^focus_high  *Focus High  *1000 to 20000  *1  *20000 (20 kHz)  *Hz' <<<"$list" || { echo "FAIL: --list-parameters said: $list" >&2; exit 1; }
grep -q '^wobble_shape .*Sine, Triangle, Random$' <<<"$list" || { echo "FAIL: --list-parameters lists no choices: $list" >&2; exit 1; }
json=$("$render" --list-parameters --json)
for id in $(awk 'NR > 1 { print $1 }' <<<"$list"); do
  grep -q "\"id\": \"$id\"" <<<"$json" || { echo "FAIL: --list-parameters --json lacks $id" >&2; exit 1; }
done
echo "ok: renderer command line"
