#!/usr/bin/env bash
# A cross build's pictures beside the native build's: the screen passes' pictures
# (passes-pictures) and the show's frames (glowroom-capture) at 10, 60 and 95 s, made by the
# cross-built programs under the emulator and by the host's. The raster passes must give the
# very same PNG bytes; the frames, whose ray-traced part goes through Embree's kernels for
# this processor and its C library's mathematics, are compared in pixels (ImageMagick's
# compare), printed for the README.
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

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"${emulator[@]}" "$pictures" "$work/pictures" "${times[@]}" >/dev/null 2>"$work/pictures.err" ||
  fail "passes-pictures: $(tail -n 1 "$work/pictures.err")"
"$host_pictures" "$work/host-pictures" "${times[@]}" >/dev/null 2>"$work/host-pictures.err" ||
  fail "host passes-pictures: $(tail -n 1 "$work/host-pictures.err")"
for picture in "$work/host-pictures"/*.png; do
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
  pixels=$(compare -metric AE "$frame" "$work/frames/$name" /dev/null 2>&1)
  echo "$name: $pixels pixels differ from the host's"
done

[ "$failures" -eq 0 ] || exit 1
