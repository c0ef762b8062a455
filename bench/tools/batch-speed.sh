#!/usr/bin/env bash
# How a batch render scales with cores: 100 files of 10 s (the demo phrase, lengthened), rendered
# into a folder on one job and on two, three times each; prints the fastest of each and the speed-up.
# Usage: bench/tools/batch-speed.sh TOVREL_RENDER TOVREL_DEMO_SIGNAL [FILES] [RENDER OPTIONS...]
set -euo pipefail
render=$1
demo_signal=$2
files=${3:-100}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_DATA_HOME="$work/data"

"$demo_signal" "$work/phrase.wav"
# All dry, so the phrase itself, then silence up to 10 s.
seconds=$(python3 -c "import wave, sys; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())" "$work/phrase.wav")
"$render" "$work/phrase.wav" "$work/ten.wav" --set mix=0 --set mono_safe=off --tail "$(python3 -c "print(10 - $seconds)")"
mkdir "$work/in"
for i in $(seq -w 1 "$files"); do cp "$work/ten.wav" "$work/in/take-$i.wav"; done

fastest() {
  local jobs=$1 best= start end took
  shift
  for _ in 1 2 3; do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$render" --out-dir "$work/out" -j "$jobs" "$work/in" "$@" </dev/null 2>/dev/null
    end=$(date +%s.%N)
    took=$(python3 -c "print(f'{$end - $start:.2f}')")
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $took < $best else 1)"; then best=$took; fi
  done
  echo "$best"
}

one=$(fastest 1 "$@")
two=$(fastest 2 "$@")
echo "$files files of 10 s ($(nproc) cores): 1 job ${one} s, 2 jobs ${two} s, speed-up $(python3 -c "print(f'{$one / $two:.2f}')")x"
