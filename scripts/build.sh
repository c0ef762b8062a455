#!/usr/bin/env bash
# Sets up the machine, builds Tovrel, installs the plug-ins for the current user and renders
# a short demo through a few settings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOVREL_ROOT/scripts/setup.sh" >/dev/null
configure release "$TOVREL_BUILD_DIR"
with_display cmake --build "$TOVREL_BUILD_DIR" --target Tovrel_VST3 Tovrel_LV2 Tovrel_Standalone tovrel-render tovrel-demo-signal

artefacts="$TOVREL_BUILD_DIR/Tovrel_artefacts/Release"
bin="$HOME/.local/bin"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin"
rm -rf "$HOME/.vst3/Tovrel.vst3" "$HOME/.lv2/Tovrel.lv2"
cp -r "$artefacts/VST3/Tovrel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Tovrel.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Tovrel" "$bin/tovrel"
install -m 755 "$TOVREL_BUILD_DIR/tools/tovrel-render" "$bin/tovrel-render"

# The demo: a plucked phrase made here, dry and through contrasting settings.
demo=${TOVREL_DEMO_DIR:-$TOVREL_ROOT/out/demo}
mkdir -p "$demo"
render=("$TOVREL_BUILD_DIR/tools/tovrel-render")
"$TOVREL_BUILD_DIR/tools/tovrel-demo-signal" "$demo/dry.wav"
"${render[@]}" "$demo/dry.wav" "$demo/default.wav"
"${render[@]}" "$demo/dry.wav" "$demo/tape-wobble.wav" --preset "70s Tape Wobble"
"${render[@]}" "$demo/dry.wav" "$demo/cassette-lofi.wav" --preset "Cassette Lo-Fi"
"${render[@]}" "$demo/dry.wav" "$demo/supersaw.wav" --preset "Supersaw Synth"
"${render[@]}" "$demo/dry.wav" "$demo/wide-unison.wav" --set blend=1 --set unison_voices=7 \
  --set unison_detune=35 --set mono_safe=off --set width=160 --set mix=70
"${render[@]}" "$demo/dry.wav" "$demo/echo-wobble.wav" --set blend=0 --set wobble_shape=Random \
  --set wobble_depth=80 --set delay=40 --set feedback=55 --set mono_safe=off --set mix=60

cat <<DONE
Tovrel is installed:
  VST3        $HOME/.vst3/Tovrel.vst3
  LV2         $HOME/.lv2/Tovrel.lv2
  Standalone  $bin/tovrel
  Renderer    $bin/tovrel-render
Demo renders (dry phrase and five settings) are in $demo:
$(cd "$demo" && ls -1 *.wav | sed 's/^/  /')
DONE
