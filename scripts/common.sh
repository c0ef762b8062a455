# Shared by the build and test scripts: where things live and how to run with a display.

TOVREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOVREL_BUILD_DIR=${TOVREL_BUILD_DIR:-$TOVREL_ROOT/build}

# The plug-in editor and the LV2 manifest step need an X display; give them a virtual one
# when there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# Configures one of the named configurations of CMakePresets.json in the given folder. The
# preset states every option, so values cached by an earlier configure cannot drop targets.
configure() {
  local preset=$1 folder=$2
  (cd "$TOVREL_ROOT" && cmake --preset "$preset" -B "$folder" >/dev/null)
}
