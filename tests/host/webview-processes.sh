#!/usr/bin/env bash
# The editor's web view runs in helper processes (JUCE's child and WebKit's own). None may
# outlive the program showing the editor, however that program ends, and showing it again
# leaves nothing new in the user's home.
# Usage: webview-processes.sh STANDALONE_EXECUTABLE HOST_TEST_EXECUTABLE
set -euo pipefail
standalone=$1
host_tests=$2

descendants_of() {
  local level=$1 all=""
  while [ -n "$level" ]; do
    all="$all $level"
    level=$(for pid in $level; do pgrep -P "$pid" || true; done | tr '\n' ' ' | xargs)
  done
  echo "$all"
}

wait_for_web_view() {
  for _ in $(seq 1 150); do
    for pid in $(descendants_of "$1"); do
      [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = "WebKitWebProces" ] && return 0
    done
    sleep 0.2
  done
  echo "no web view process appeared under $1" >&2
  return 1
}

expect_all_gone() {
  local what=$1; shift
  for _ in $(seq 1 50); do
    local alive=""
    for pid in "$@"; do
      kill -0 "$pid" 2>/dev/null && alive="$alive $pid"
    done
    if [ -z "$alive" ]; then
      echo "ok: $what"
      return 0
    fi
    sleep 0.2
  done
  echo "FAIL: $what left these running:" >&2
  ps -o pid,ppid,pcpu,args -p "$(echo $alive | tr ' ' ',')" >&2
  kill -9 $alive 2>/dev/null || true
  return 1
}

failures=0
for signal in TERM KILL; do
  "$standalone" >/dev/null 2>&1 &
  app=$!
  wait_for_web_view "$app"
  processes=$(descendants_of "$app")
  kill -"$signal" "$app"
  expect_all_gone "Standalone ended by SIG$signal" $processes || failures=$((failures + 1))

  TOVREL_HOLD_EDITOR_OPEN=1 "$host_tests" --gtest_filter='*HoldsItsEditorOpen/VST3' >/dev/null 2>&1 &
  host=$!
  wait_for_web_view "$host"
  processes=$(descendants_of "$host")
  kill -"$signal" "$host"
  expect_all_gone "host with the VST3 editor open ended by SIG$signal" $processes || failures=$((failures + 1))
done

# WebKit keeps its cache and data in folders named after the program; in a host that is JUCE's
# helper, written afresh under a random name for every editor. Two editors in turn, one home.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
listing() { (cd "$home" && find . .cache .local/share -mindepth 1 -maxdepth 1 2>/dev/null | sort); }

for run in first second; do
  TOVREL_TEST_HOME=$home TOVREL_HOLD_EDITOR_OPEN=1 "$host_tests" --gtest_filter='*HoldsItsEditorOpen/VST3' >/dev/null 2>&1 &
  host=$!
  wait_for_web_view "$host"
  sleep 2 # WebKit sets up its folders as the page loads
  processes=$(descendants_of "$host")
  kill -TERM "$host"
  expect_all_gone "host with the VST3 editor open, $run time" $processes || failures=$((failures + 1))
  [ "$run" = first ] && after_first=$(listing)
done

if [ "$(listing)" != "$after_first" ] || grep -q juce_linux_subprocess <<<"$after_first"; then
  echo "FAIL: opening the editor again left new folders in the home:" >&2
  diff <(echo "$after_first") <(listing) >&2 || true
  echo "$after_first" >&2
  failures=$((failures + 1))
else
  echo "ok: the editor's web view keeps its folders in one place"
fi

exit "$failures"
