#!/usr/bin/env bash
# What a producer sees when the Standalone opens, screen by screen: the time from launch to the
# editor's paper and to its drawn page, and any black frame between them. Grabs the screen of
# a private Xvfb about every 40 ms for a few seconds, then reads two places of each grab: the
# middle of the editor (paper colour once it shows, never black) and the page's title (dark
# ink once the page is drawn).
# Usage: bench/host/editor-startup.sh STANDALONE [RUNS]
set -euo pipefail
app=$1
runs=${2:-5}
display=:$((90 + RANDOM % 100))
frames=$(mktemp -d)
home=$(mktemp -d)
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$frames" "$home"' EXIT
sleep 1

for run in $(seq 1 "$runs"); do
  rm -f "$frames"/*
  start=$(date +%s%N)
  HOME=$home DISPLAY=$display "$app" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 80); do
    DISPLAY=$display xwd -root -silent > "$frames/$(( ($(date +%s%N) - start) / 1000000 )).xwd"
    sleep 0.02
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true

  paper="" page="" black=0
  for frame in $(ls "$frames" | sort -n); do
    t=${frame%.xwd}
    middle=$(convert "xwd:$frames/$frame" -crop 1x1+512+450 -format '%[fx:int(255*r)]' info:)
    ink=$(convert "xwd:$frames/$frame" -crop 260x30+230+190 -format '%[fx:int(255*minima.r)]' info:)
    [ -z "$paper" ] && [ "$middle" -gt 200 ] && paper=$t
    [ -n "$paper" ] && [ "$middle" -lt 40 ] && black=$((black + 1))
    [ -n "$paper" ] && [ -z "$page" ] && [ "$ink" -lt 120 ] && page=$t
  done
  echo "run $run: paper at ${paper:-never} ms, page at ${page:-never} ms after launch, black frames after the paper: $black"
done
