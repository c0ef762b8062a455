#!/usr/bin/env bash
# The AVX2 kernels must share no weak symbol (an inline function, a template instance) with the
# rest of the plug-in's code: the linker keeps one copy of such a symbol for every caller, and
# if it kept the AVX2 build, a processor without AVX2 would run AVX2 instructions wherever the
# baseline code calls it. A newer xsimd or compiler could bring such a symbol in quietly. On
# x86-64 the AVX2 kernels must be in the archive, built for AVX2; other processor families have
# none to check.
# Usage: avx2-symbols.sh LIBRARY_ARCHIVE
set -euo pipefail
archive=$1
avx2_object=VectorMathAvx2.cpp.o

# The processor family the archive's objects are built for (readelf names it per member).
machine=$(readelf -h "$archive" 2>/dev/null | sed -n 's/^ *Machine: *//p' | sort -u | paste -sd, || true)

# nm -A prints "archive:member:address type name" (no address for undefined symbols).
listing=$(nm -A "$archive")
if [ "$machine" = "Advanced Micro Devices X86-64" ]; then
  # On x86-64 the AVX2 kernels must be there, built for AVX2 (their 256-bit ymm registers):
  # without them every processor runs the baseline kernels, and this check would pass on nothing.
  if ! grep -q ":$avx2_object:" <<<"$listing"; then
    echo "no $avx2_object in $archive, built for x86-64: the AVX2 kernels are missing" >&2
    exit 1
  fi
  object=$(mktemp)
  trap 'rm -f "$object"' EXIT
  ar p "$archive" "$avx2_object" >"$object"
  ymm_instructions=$(objdump -d "$object" | grep -c '%ymm' || true)
  if [ "$ymm_instructions" -eq 0 ]; then
    echo "$avx2_object in $archive holds no AVX2 code: it was built without -mavx2" >&2
    exit 1
  fi
elif ! grep -q ":$avx2_object:" <<<"$listing"; then
  echo "no $avx2_object in $archive (built for ${machine:-an unknown processor}, which has no AVX2): nothing to check"
  exit 0
fi

# The personality routine's reference (DW.ref.*) is data every C++ object shares, not code.
weak_in_avx2=$(awk -v avx2="$avx2_object" '{ split ($1, at, ":") }
  at[2] == avx2 && $(NF-1) ~ /^[WVu]$/ && $NF !~ /^DW\.ref\./ { print $NF }' <<<"$listing" | sort -u)
defined_elsewhere=$(awk -v avx2="$avx2_object" '{ split ($1, at, ":") }
  at[2] != avx2 && $(NF-1) != "U" && $(NF-1) != "w" { print $NF }' <<<"$listing" | sort -u)

shared=$(comm -12 <(echo "$weak_in_avx2") <(echo "$defined_elsewhere") | grep . || true)
if [ -n "$shared" ]; then
  echo "$avx2_object shares weak symbols with the rest of the code; give them names of their own:" >&2
  c++filt <<<"$shared" >&2
  exit 1
fi
echo "$avx2_object: $(grep -c . <<<"$weak_in_avx2" || true) weak symbols, none shared with the rest of $(basename "$archive")"
