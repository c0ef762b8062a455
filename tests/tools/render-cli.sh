#!/usr/bin/env bash
# The renderer as a user runs it: exit codes, one-line errors, files written, and what an
# interruption, a failing disk and a batch with a broken file leave behind.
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
expect_error "no preset is called 'No Such Preset'" "$work/in.wav" "$work/o.wav" --preset "No Such Preset"
expect_error "blend = 50 is out of range (0 to 1, or 0% to 100%)" "$work/in.wav" "$work/o.wav" --set blend=50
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

fail() { echo "FAIL: $*" >&2; exit 1; }
no_part_files() { ! compgen -G "$work/.*.part-*" >/dev/null || fail "$1 left a part file: $(ls -A "$work")"; }

# Values as the page shows them; a note, not an error, when sync has no tempo to follow.
"$render" "$work/in.wav" "$work/out.wav" --set blend=50% --set focus_high=12kHz --set wobble_depth=15ct --preset "thick vocals" 2>"$work/said" \
  || fail "values as shown: $(cat "$work/said")"
[ ! -s "$work/said" ] || fail "a plain render said: $(cat "$work/said")"
said=$("$render" "$work/in.wav" "$work/out.wav" --set wobble_sync=on 2>&1 >/dev/null)
[ "$said" = "tovrel-render: note: Wobble Sync is on and no --bpm was given: the render assumes 120 bpm" ] || fail "sync without a tempo said: $said"
said=$("$render" "$work/in.wav" "$work/out.wav" --set wobble_sync=on --bpm 98 2>&1 >/dev/null)
[ -z "$said" ] || fail "sync at 98 bpm said: $said"

# Ctrl-C or kill in the middle of a long render: nothing written, the file that was there kept,
# and the process ends by the signal, as the shell expects.
for signal in TERM INT; do
  echo "an earlier render" >"$work/kept.wav"
  set -m # a background job of its own, which does not ignore Ctrl-C
  "$render" "$work/in.wav" "$work/kept.wav" --tail 3600 2>"$work/said" &
  pid=$!
  set +m
  for _ in $(seq 200); do compgen -G "$work/.kept.wav.part-*" >/dev/null && break; sleep 0.05; done
  compgen -G "$work/.kept.wav.part-*" >/dev/null || fail "the render never started writing"
  sleep 0.3
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status"
  [ "$(cat "$work/kept.wav")" = "an earlier render" ] || fail "SIG$signal replaced the earlier file"
  no_part_files "SIG$signal"
  grep -qxF "tovrel-render: interrupted: '$work/kept.wav' was not written (the file already there is as it was)" "$work/said" \
    || fail "SIG$signal said: $(cat "$work/said")"
done

# A write that fails says why and leaves the earlier file (2 MB is all this shell may write).
echo "an earlier render" >"$work/kept.wav"
status=0
said=$( (ulimit -f 2048; trap '' XFSZ; "$render" "$work/in.wav" "$work/kept.wav" --tail 60) 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a failing write: exit status $status"
[ "$said" = "tovrel-render: error: writing '$work/kept.wav' failed: the file is larger than this system allows" ] || fail "a failing write said: $said"
[ "$(cat "$work/kept.wav")" = "an earlier render" ] || fail "a failing write replaced the earlier file"
no_part_files "a failing write"

# A batch with one broken file among good ones: the good ones written, the broken one listed,
# and the exit status says something failed. Off a terminal there is no progress bar.
mkdir "$work/samples"
cp "$work/in.wav" "$work/samples/a.wav"
cp "$work/in.wav" "$work/samples/b.wav"
echo "not audio" >"$work/samples/broken.wav"
status=0
said=$("$render" --out-dir "$work/rendered" --suffix -wet -j 2 "$work"/samples/*.wav --set mix=80 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "a batch with a broken file: exit status $status"
expected="tovrel-render: error: 1 of 3 files failed:
  cannot read '$work/samples/broken.wav': not a WAV or AIFF file, or damaged"
[ "$said" = "$expected" ] || fail "a batch with a broken file said: $said"
[ "$(cd "$work/rendered" && echo *)" = "a-wet.wav b-wet.wav" ] || fail "the batch wrote: $(ls -A "$work/rendered")"
"$render" --out-dir "$work/rendered" "$work/samples/a.wav" "$work/samples/b.wav" 2>"$work/said" || fail "a good batch: $(cat "$work/said")"
[ ! -s "$work/said" ] || fail "a good batch said: $(cat "$work/said")"

"$render" --list-presets | grep -qxF "factory  Thick Vocals" || fail "--list-presets said: $("$render" --list-presets)"

echo "ok: renderer command line"
