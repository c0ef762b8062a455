#!/usr/bin/env bash
# Sets up the machine, builds Tovrel, installs it for the current user and renders
# a short demo through a few settings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOVREL_ROOT/scripts/setup.sh" >/dev/null
configure release "$TOVREL_BUILD_DIR"
with_display cmake --build "$TOVREL_BUILD_DIR" \
  --target Tovrel_VST3 Tovrel_LV2 Tovrel_CLAP Tovrel_Standalone tovrel-render tovrel-demo-signal TovrelInstallFiles

# The build's install rules lay Tovrel out under a prefix as a system install does (bin/,
# lib/vst3/, lib/lv2/, lib/clap/, share/). For this user: the programs with their man pages,
# desktop entry and icon under ~/.local, and the plug-ins in ~/.vst3, ~/.lv2 and ~/.clap, where
# hosts look in a home folder.
cmake --install "$TOVREL_BUILD_DIR" --prefix "$HOME/.local" --component programs >/dev/null
plugins=$(mktemp -d)
trap 'rm -rf "$plugins"' EXIT
cmake --install "$TOVREL_BUILD_DIR" --prefix "$plugins" --component plugins >/dev/null
for format in vst3 lv2 clap; do
  mkdir -p "$HOME/.$format"
  rm -rf "$HOME/.$format/Tovrel.$format"
  mv "$plugins/lib/$format/Tovrel.$format" "$HOME/.$format/"
done
bin="$HOME/.local/bin"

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
  CLAP        $HOME/.clap/Tovrel.clap
  Standalone  $bin/tovrel
  Renderer    $bin/tovrel-render
  Man pages   man tovrel, man tovrel-render
Demo renders (dry phrase and five settings) are in $demo:
$(cd "$demo" && ls -1 *.wav | sed 's/^/  /')
DONE
