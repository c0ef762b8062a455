#!/usr/bin/env bash
# Sets up the machine if needed, builds everything and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOVREL_ROOT/scripts/setup.sh" >/dev/null
configure_release
with_display cmake --build "$TOVREL_BUILD_DIR"
cd "$TOVREL_BUILD_DIR"
with_display ctest --output-on-failure --timeout 900
