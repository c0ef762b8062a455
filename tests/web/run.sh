#!/usr/bin/env bash
# Runs the browser tests of the embedded page in headless Debian chromium.
# Works from any directory; installs the pinned npm dependency on first use.
# Each test sets its own timeout: Node 18's runner has no timeout flag.
# The fake plug-in describes its parameters from the table the build writes,
# build/parameters.json, and its factory presets from the build's list,
# build/factory-presets.json; TOVREL_PARAMETERS_JSON and
# TOVREL_FACTORY_PRESETS_JSON name other files. The page's web fonts come from
# build/web/fonts (TOVREL_BUILD_DIR moves build/), or are made for the tests.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi

exec node --test ./*.test.js
