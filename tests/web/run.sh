#!/usr/bin/env bash
# Runs the browser tests of the embedded page in headless Debian chromium.
# Works from any directory; installs the pinned npm dependency on first use.
# Each test sets its own timeout: Node 18's runner has no timeout flag.
# The fake plug-in describes its parameters from the table the build writes,
# build/parameters.json; TOVREL_PARAMETERS_JSON names another file.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi

exec node --test ./*.test.js
