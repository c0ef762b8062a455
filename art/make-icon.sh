#!/usr/bin/env bash
# Draws the application icon from the page's own art: the nudibranch plate on a square of its
# aged paper, with a walnut edge. Writes OUT (a square PNG of SIZE pixels, 256 unless given).
# Usage: art/make-icon.sh OUT [SIZE]
set -euo pipefail
out=$1
size=${2:-256}
assets="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)/web/assets"
command -v convert >/dev/null || { echo "make-icon.sh: 'convert' not found; install imagemagick" >&2; exit 1; }

plate=$((size * 92 / 100))
corner=$((size / 8))
edge=$((size / 64 > 1 ? size / 64 : 1))
convert -limit thread 1 \
  \( "$assets/paper1.jpg" -resize "${size}x${size}^" -gravity center -extent "${size}x${size}" \) \
  \( "$assets/slug.png" -resize "${plate}x${plate}" \) -gravity center -composite \
  \( -size "${size}x${size}" xc:none -fill white -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $corner,$corner" \) \
  -compose DstIn -composite \
  \( -size "${size}x${size}" xc:none -fill none -stroke '#8B7355' -strokewidth "$edge" \
     -draw "roundrectangle $((edge / 2)),$((edge / 2)) $((size - 1 - edge / 2)),$((size - 1 - edge / 2)) $corner,$corner" \) \
  -compose Over -composite -strip "$out"
