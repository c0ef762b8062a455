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

configure_release() {
  cmake -S "$TOVREL_ROOT" -B "$TOVREL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
