#!/usr/bin/env bash
# A cross build's pictures beside the native build's: the screen passes' pictures
# (passes-pictures) and the show's frames (glowroom-capture) at 10, 60 and 95 s, made by the
# cross-built programs under the emulator and by the host's. The raster passes must give the
# very same PNG bytes; the frames, whose ray-traced part goes through Embree's kernels for
# this processor, are compared in pixels (ImageMagick's compare), printed for the README.
#
#   frames_like_host.sh <work dir> <emulator command> -- <capture> <passes-pictures> \
#                       <host capture> <host passes-pictures>
set -uo pipefail

work=$1
shift
emulator=()
while [ "$1" != -- ]; do
  emulator+=("$1")
  shift
done
shift
capture=$1 pictures=$2 host_capture=$3 host_pictures=$4
rm -rf "$work"
mkdir -p "$work"
failures=0
times=(10 60 95)
# The frames' bound. For the very same rays Embree's ARM64 kernels and its AVX-512 ones return
# hits a few ulps apart (distance, barycentrics; now and then a neighbouring triangle at a
# shared edge); the rays traced from them move by a few ulps too, and a pixel changes only
# where its value lies that close to a step of 8 bits: 2, 3 and 19 pixels by one level at
# 10, 60 and 95 s against an AVX-512 host. At most one level and 0.1 % of the pixels (25
# times the most measured) leaves room for a host whose Embree takes other kernels (AVX2);
# a hit that changed what a pixel sees would change it by more than a level. A host without
# AVX (Embree's SSE kernels) moves hits further: see the README.
most_pixels=480
most_levels=1

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/pictures" "$work/host-pictures"
"${emulator[@]}" "$pictures" "$work/pictures" "${times[@]}" >/dev/null 2>"$work/pictures.err" ||
  fail "passes-pictures: $(tail -n 1 "$work/pictures.err")"
"$host_pictures" "$work/host-pictures" "${times[@]}" >/dev/null 2>"$work/host-pictures.err" ||
  fail "host passes-pictures: $(tail -n 1 "$work/host-pictures.err")"
shopt -s nullglob
host_pictures=("$work/host-pictures"/*.png)
[ ${#host_pictures[@]} -gt 0 ] || fail "the host's passes-pictures drew nothing"
for picture in "${host_pictures[@]}"; do
  name=$(basename "$picture")
  if cmp -s "$picture" "$work/pictures/$name"; then
    echo "$name: the same bytes"
  else
    fail "$name differs from the host's"
  fi
done

"${emulator[@]}" "$capture" --out "$work/frames" "${times[@]}" 2>"$work/frames.err" >/dev/null ||
  fail "glowroom-capture: $(tail -n 1 "$work/frames.err")"
"$host_capture" --out "$work/host-frames" "${times[@]}" 2>"$work/host-frames.err" >/dev/null ||
  fail "host glowroom-capture: $(tail -n 1 "$work/host-frames.err")"
for frame in "$work/host-frames"/*.png; do
  name=$(basename "$frame")
  [ -s "$work/frames/$name" ] || { fail "no $name"; continue; }
  pixels=$(compare -metric AE "$frame" "$work/frames/$name" null: 2>&1)
  # The peak difference as a fraction of full scale, "65535 (1)" for a frame's worth.
  peak=$(compare -metric PAE "$frame" "$work/frames/$name" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  levels=$(awk -v p="$peak" 'BEGIN { printf "%d", p * 255 + 0.5 }')
  echo "$name: $pixels pixels differ from the host's, by up to $levels levels of 255"
  [[ "$pixels" =~ ^[0-9]+$ ]] || { fail "$name: compare says \"$pixels\""; continue; }
  [ "$pixels" -le "$most_pixels" ] || fail "$name: $pixels pixels differ, more than $most_pixels"
  [ "$levels" -le "$most_levels" ] || fail "$name: a pixel differs by $levels levels, more than $most_levels"
done

[ "$failures" -eq 0 ] || exit 1
