#!/usr/bin/env bash
# The Standalone started by its name through PATH, from another folder, as a shell or the
# desktop's menu starts an installed "tovrel": it opens its editor, whose web view runs in a
# process started from the program's own file, and keeps it running.
# Usage: standalone-through-path.sh STANDALONE_EXECUTABLE
set -euo pipefail
standalone=$(realpath "$1")

bin=$(mktemp -d) elsewhere=$(mktemp -d) home=$(mktemp -d)
app=
cleanup() {
  local status=$?
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  rm -rf "$bin" "$elsewhere" "$home"
  exit "$status"
}
trap cleanup EXIT
ln -s "$standalone" "$bin/tovrel"

cd "$elsewhere"
HOME=$home PATH="$bin:$PATH" tovrel >"$home/output" 2>&1 &
app=$!

descendants_of() {
  local level=$1 all=""
  while [ -n "$level" ]; do
    all="$all $level"
    level=$(for pid in $level; do pgrep -P "$pid" || true; done | xargs)
  done
  echo "$all"
}

has_web_view() {
  for pid in $(descendants_of "$app"); do
    [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = "WebKitWebProces" ] && return 0
  done
  return 1
}

ended() {
  local status=0
  wait "$app" || status=$?
  app=
  if [ "$status" -gt 128 ]; then
    echo "FAIL: tovrel, started through PATH, was killed by SIG$(kill -l $((status - 128))) $1" >&2
  else
    echo "FAIL: tovrel, started through PATH, ended with status $status $1" >&2
  fi
  tail -n 20 "$home/output" >&2
  exit 1
}

# The web view's page process comes up within seconds; the program must live on beside it.
for _ in $(seq 1 150); do
  kill -0 "$app" 2>/dev/null || ended "before its editor's web view started"
  has_web_view && break
  sleep 0.2
done
has_web_view || { echo "FAIL: tovrel, started through PATH, shows no web view after 30 s" >&2; exit 1; }

sleep 3
kill -0 "$app" 2>/dev/null || ended "after its editor's web view started"
has_web_view || { echo "FAIL: the web view of tovrel, started through PATH, ended" >&2; exit 1; }
echo "ok: tovrel started through PATH from $elsewhere shows its editor's web view"
