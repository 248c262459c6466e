#!/usr/bin/env bash
# Makes the README's pictures again: show frames captured with glowroom-capture at a few
# show times, a contact sheet of them (ImageMagick's montage), and the statue's frame at
# 70 s as it is and denoised (--denoise).
#
#   scripts/make-readme-pictures.sh [BUILD_DIR] [OUT_DIR]      (defaults: build docs)
#
# Builds glowroom-capture in BUILD_DIR when it is missing. Writes OUT_DIR/show-<T>s.png for
# each time, OUT_DIR/contact-sheet.png, OUT_DIR/statue-70s.png and
# OUT_DIR/statue-70s-denoised.png.
set -euo pipefail

build_dir=${1:-build}
out_dir=${2:-docs}
# The letters fly in front of the screens from about 62 s to 84 s; the ball comes into view
# from about 90 s.
times=(6 20 45 60 71 96)
statue_time=70

capture="$build_dir/glowroom-capture"
if [ ! -x "$capture" ]; then
  cmake --build "$build_dir" --target glowroom-capture
fi
command -v montage >/dev/null || {
  echo "make-readme-pictures: montage not found (Debian package imagemagick)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$capture" --out "$work" "${times[@]}" >/dev/null
"$capture" --out "$work/raw" "$statue_time" >/dev/null
"$capture" --out "$work/denoised" --denoise "$statue_time" >/dev/null

# Labels need a font file; without fontconfig's fc-match the sheet goes without them.
font_args=()
if command -v fc-match >/dev/null; then
  font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
  if [ -f "$font" ]; then
    font_args=(-font "$font" -pointsize 15 -fill '#e8e8e8')
  fi
fi

mkdir -p "$out_dir"
sheet_args=()
for t in "${times[@]}"; do
  frame=$(printf '%s/frame_%07.3f.png' "$work" "$t")
  cp "$frame" "$out_dir/show-${t}s.png"
  if [ ${#font_args[@]} -gt 0 ]; then
    sheet_args+=(-label "$t s")
  fi
  sheet_args+=("$frame")
done
montage "${font_args[@]}" -background '#161616' "${sheet_args[@]}" -tile 3x2 \
  -geometry 320x240+6+6 "$out_dir/contact-sheet.png"

statue_frame=$(printf 'frame_%07.3f.png' "$statue_time")
cp "$work/raw/$statue_frame" "$out_dir/statue-${statue_time}s.png"
cp "$work/denoised/$statue_frame" "$out_dir/statue-${statue_time}s-denoised.png"

du -ch "$out_dir"/show-*s.png "$out_dir/contact-sheet.png" "$out_dir"/statue-*.png | tail -n 1
