#!/usr/bin/env bash
# Builds Tovrel for the browser into out/web-demo/ (TOVREL_WEB_DEMO_DIR moves it): the engine
# compiled to WebAssembly with Debian's emscripten, behind the editor's own page, with a small
# transport and demo loops, and render.mjs for Node. Static files only:
#
#     python3 -m http.server -d out/web-demo      then open http://localhost:8000
#     node out/web-demo/render.mjs IN.wav OUT.wav [tovrel-render's options]
#
# Set-up installs emscripten. The page takes its parameter table and factory presets from the
# native build's renderer (build/, TOVREL_BUILD_DIR moves it), which this builds if need be.
# The WebAssembly build goes to build-wasm/ (TOVREL_WASM_BUILD_DIR moves it). Prints the
# folder's path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out_dir=${TOVREL_WEB_DEMO_DIR:-$TOVREL_ROOT/out/web-demo}
wasm_dir=${TOVREL_WASM_BUILD_DIR:-$TOVREL_ROOT/build-wasm}

juce_dir=$("$TOVREL_ROOT/scripts/setup.sh")
[ -f "$juce_dir/CMakeLists.txt" ] || { echo "web-demo: setup.sh printed no JUCE tree: '$juce_dir'" >&2; exit 1; }

# The tables as the native renderer writes them, up to date.
configure release "$TOVREL_BUILD_DIR"
cmake --build "$TOVREL_BUILD_DIR" --target TovrelParameterTable TovrelFactoryPresetList >&2

emcmake cmake -S "$TOVREL_ROOT" -B "$wasm_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_ENGINE_ONLY=ON \
  -DTOVREL_JUCE_DIR="$juce_dir" -DTOVREL_JUCE_UNPATCHED=OFF \
  -DTOVREL_PARAMETER_TABLE="$TOVREL_BUILD_DIR/parameters.json" \
  -DTOVREL_FACTORY_PRESET_LIST="$TOVREL_BUILD_DIR/factory-presets.json" >&2
cmake --build "$wasm_dir" >&2

rm -rf "$out_dir"
cmake --install "$wasm_dir" --prefix "$out_dir" >/dev/null
echo "web-demo: $(du -sb "$out_dir" | cut -f1) bytes in $out_dir; try it: python3 -m http.server -d $out_dir" >&2
echo "$out_dir"
