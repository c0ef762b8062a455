#!/usr/bin/env bash
# Runs the browser build's tests: render.mjs against the native tovrel-render, and the demo
# page in headless Debian chromium. Needs the demo folder (scripts/web-demo.sh builds it into
# out/web-demo, TOVREL_WEB_DEMO_DIR names another) and the native build (build/, or
# TOVREL_BUILD_DIR). Uses the page tests' playwright-core, installed on first use.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/../web/node_modules" ]; then
  (cd "$here/../web" && npm ci --no-audit --no-fund)
fi

cd "$here"
exec node --test ./*.test.js
