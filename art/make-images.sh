#!/usr/bin/env bash
# Regenerates the two images of the editor page:
#   web/assets/paper1.jpg  aged paper, built here from seeded noise
#   web/assets/slug.png    the nudibranch plate, rasterised from art/slug.svg
#
# Every run gives the same bytes: all noise is seeded, metadata is stripped,
# and ImageMagick runs on one thread because its threaded noise generators
# give results that depend on the thread count.
set -euo pipefail

art_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
assets_dir="$(cd -- "$art_dir/.." && pwd)/web/assets"

paper_width=964
paper_height=598
slug_width=516
slug_height=810
max_bytes=$((250 * 1024))

fail() {
    echo "make-images.sh: $*" >&2
    exit 1
}

require_tool() {
    command -v "$1" >/dev/null 2>&1 ||
        fail "'$1' not found; install $2 (on Debian: apt-get install $3)"
}

require_tool convert "ImageMagick" imagemagick
require_tool identify "ImageMagick" imagemagick
require_tool rsvg-convert "librsvg's command-line tool" librsvg2-bin

export MAGICK_THREAD_LIMIT=1

work_dir=$(mktemp -d)
trap 'rm -rf -- "$work_dir"' EXIT

# ---------------------------------------------------------------------------
# Paper
# ---------------------------------------------------------------------------

paper_seed=1857
paper_size="${paper_width}x${paper_height}"

# Uniform random grey noise over the sheet; extra arguments refine it.
noise() {
    local seed=$1
    shift
    convert -seed "$seed" -size "$paper_size" xc:gray50 +noise Random -colorspace Gray "$@"
}

# Soft cloudy grey field at the given blur radius, stretched to full range.
clouds() {
    convert -seed "$1" -size "$paper_size" plasma:fractal -colorspace Gray -blur "0x$2" -auto-level "$3"
}

# Short fibres in several directions, bent a little by the small clouds.
fibres() {
    local seed=$1 output=$2 angle layers=()
    for angle in 8 41 77 109 146 172; do
        noise $((seed + angle)) -threshold 99.86% -motion-blur "0x7+$angle" -auto-level "$work_dir/fibre-$angle.png"
        layers+=("$work_dir/fibre-$angle.png")
    done
    convert "${layers[@]}" -background black -compose Lighten -flatten \
        "$work_dir/clouds-fine.png" -virtual-pixel mirror -compose Displace -define compose:args=5x5 -composite \
        "$output"
}

# A layer of flat colour whose opacity is a grey mask scaled by a strength.
tint_layer() {
    local colour=$1 mask=$2 strength=$3 output=$4
    convert -size "$paper_size" "xc:$colour" \
        \( "$mask" -alpha off -evaluate multiply "$strength" \) -compose CopyOpacity -composite "$output"
}

make_paper() {
    local w="$work_dir"

    clouds $paper_seed 30 "$w/clouds-large.png"
    clouds $((paper_seed + 1)) 9 "$w/clouds-small.png"
    clouds $((paper_seed + 5)) 3 "$w/clouds-fine.png"
    fibres $((paper_seed + 10)) "$w/fibres-light.png"
    fibres $((paper_seed + 20)) "$w/fibres-dark.png"
    noise $((paper_seed + 2)) -blur 0x0.6 -auto-level "$w/grain.png"

    # Toning that creeps in from the edges. It starts well inside the sheet
    # because the page shows it cropped to 5:4, cutting off the far left and
    # right. The field is smooth, so it is computed small (-fx is slow) and
    # enlarged.
    convert -size "$((paper_width / 4))x$((paper_height / 4))" xc: -fx \
        "horiz=abs(2*i/w-1); vert=abs(2*j/h-1);
         ring=pow(pow(horiz,5)+pow(vert,5),1/5);
         ramp=min(max((ring-0.66)/0.4,0),1); ramp*ramp" \
        -resize "${paper_size}!" "$w/edge.png"
    convert "$w/edge.png" \( "$w/clouds-small.png" +level 30%,170% \) -compose Multiply -composite -blur 0x2 \
        "$w/edge-toning.png"

    # Tiny dark flecks and a few soft foxing blotches, mostly near the edges.
    noise $((paper_seed + 4)) -threshold 99.99% -blur 0x0.8 -auto-level \
        \( "$w/edge.png" -level 0%,60% +level 25%,100% \) -compose Multiply -composite \
        "$w/flecks.png"
    noise $((paper_seed + 6)) -threshold 99.992% -morphology Dilate Disk:3 \
        "$w/clouds-fine.png" -virtual-pixel mirror -compose Displace -define compose:args=8x8 -composite \
        -blur 0x3 -auto-level \( "$w/edge.png" -level 0%,50% +level 10%,100% \) -compose Multiply -composite \
        "$w/foxing.png"

    # Two old water stains: ragged pools, each with a darker tide line.
    convert -size "$paper_size" xc:black -fill white \
        -draw "ellipse 228,566 92,66 0,360" -draw "ellipse 170,540 40,34 0,360" \
        -draw "ellipse 748,112 42,30 0,360" -draw "ellipse 712,136 22,18 0,360" \
        "$w/clouds-small.png" -virtual-pixel mirror -compose Displace -define compose:args=14x14 -composite \
        "$w/clouds-fine.png" -compose Displace -define compose:args=12x12 -composite \
        -blur 0x1 -threshold 50% "$w/pools.png"
    convert "$w/pools.png" \( +clone -morphology Erode Disk:2 \) -compose Difference -composite -blur 0x1 \
        \( "$w/clouds-fine.png" -level 20%,80% \) -compose Multiply -composite "$w/tide-lines.png"
    convert "$w/pools.png" -blur 0x5 -evaluate multiply 0.35 \
        \( "$w/tide-lines.png" -evaluate multiply 1.4 \) -compose Plus -composite "$w/stains.png"

    tint_layer '#B08A5E' "$w/edge-toning.png" 0.6 "$w/edge-toning-tint.png"
    tint_layer '#A87A4C' "$w/stains.png" 0.16 "$w/stains-tint.png"
    tint_layer '#8E5E34' "$w/flecks.png" 0.5 "$w/flecks-tint.png"
    tint_layer '#A0683A' "$w/foxing.png" 0.22 "$w/foxing-tint.png"

    # Cream base; the grey layers are centred on mid-grey so that the light
    # blend modes only nudge it, which keeps small brown text readable on top.
    convert -size "$paper_size" xc:'#F6E8D4' \
        \( "$w/clouds-large.png" +level 34%,64% \) -compose SoftLight -composite \
        \( "$w/clouds-small.png" +level 42%,58% \) -compose SoftLight -composite \
        \( "$w/grain.png" +level 44%,56% \) -compose Overlay -composite \
        \( "$w/fibres-light.png" +level 50%,66% \) -compose Overlay -composite \
        \( "$w/fibres-dark.png" -negate +level 38%,50% \) -compose Overlay -composite \
        "$w/edge-toning-tint.png" -compose Over -composite \
        "$w/stains-tint.png" -compose Over -composite \
        "$w/flecks-tint.png" -compose Over -composite \
        "$w/foxing-tint.png" -compose Over -composite \
        -alpha off -strip -quality 92 -sampling-factor 1x1 -interlace none \
        "$assets_dir/paper1.jpg"
}

# ---------------------------------------------------------------------------
# Illustration
# ---------------------------------------------------------------------------

make_slug() {
    rsvg-convert --width "$slug_width" --height "$slug_height" --format png \
        --output "$work_dir/slug-full.png" "$art_dir/slug.svg"
    # 256 undithered colours are plenty for washes and ink; with zlib level 9
    # and the Sub row filter (-quality 91) that gives a file about half the
    # size of the default encoding. PNG32 keeps full RGBA with soft edges.
    convert "$work_dir/slug-full.png" -strip +dither -colors 256 -quality 91 "PNG32:$assets_dir/slug.png"
}

# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------

check_image() {
    local file=$1 width=$2 height=$3 size bytes
    size=$(identify -format '%wx%h' "$file")
    [[ $size == "${width}x${height}" ]] || fail "$file is $size, expected ${width}x${height}"
    bytes=$(stat -c %s "$file")
    ((bytes <= max_bytes)) || fail "$file is $bytes bytes, more than $max_bytes"
    echo "$file: ${size}, $bytes bytes"
}

mkdir -p "$assets_dir"
make_paper
make_slug

check_image "$assets_dir/paper1.jpg" $paper_width $paper_height
check_image "$assets_dir/slug.png" $slug_width $slug_height
[[ $(identify -format '%[channels]' "$assets_dir/slug.png") == srgba ]] ||
    fail "$assets_dir/slug.png has no alpha channel"
