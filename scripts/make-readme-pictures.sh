#!/usr/bin/env bash
# Makes the README's pictures again: show frames captured with glowroom-capture at a few
# show times, and a contact sheet of them (ImageMagick's montage).
#
#   scripts/make-readme-pictures.sh [BUILD_DIR] [OUT_DIR]      (defaults: build docs)
#
# Builds glowroom-capture in BUILD_DIR when it is missing. Writes OUT_DIR/show-<T>s.png for
# each time and OUT_DIR/contact-sheet.png.
set -euo pipefail

build_dir=${1:-build}
out_dir=${2:-docs}
times=(6 20 45 60 88 100)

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

du -ch "$out_dir"/show-*s.png "$out_dir/contact-sheet.png" | tail -n 1
