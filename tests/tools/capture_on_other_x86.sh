#!/usr/bin/env bash
# The show's frames at 20, 60 and 95 s as processors without AVX-512 make them: glowroom-capture
# under qemu-x86_64 posing as a Haswell (AVX2, F16C) and as a Nehalem (SSE4.2; no AVX, no
# F16C). There the processor itself hides the wider instructions from softgpu, Embree and the
# C library: an instruction a path may not use ends the capture with SIGILL. The frames'
# differences from this machine's, on the path of the same name (GLOWROOM_ISA), are printed in
# pixels (ImageMagick's compare), for the README.
#
#   capture_on_other_x86.sh <glowroom-capture> <qemu-x86_64> <work dir>
set -uo pipefail

capture=$1
qemu=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
times=(20 60 95)

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shoot <name> <command>...: captures the times into $work/<name>.
shoot() {
  local name=$1
  shift
  "$@" "$capture" --out "$work/$name" "${times[@]}" 2>"$work/$name.err" >/dev/null ||
    fail "$name: status $?: $(tail -n 1 "$work/$name.err")"
}

for cpu in Haswell:avx2 Nehalem:baseline; do
  IFS=: read -r model path <<<"$cpu"
  shoot "$model" "$qemu" -cpu "$model"
  shoot "$path-here" env GLOWROOM_ISA="$path"
  for time in "${times[@]}"; do
    name=$(printf 'frame_%07.3f.png' "$time")
    [ -s "$work/$model/$name" ] || { fail "$model: no $name"; continue; }
    pixels=$(compare -metric AE "$work/$path-here/$name" "$work/$model/$name" null: 2>&1)
    echo "$model $name: $pixels pixels differ from this machine's on the $path path"
  done
done

[ "$failures" -eq 0 ] || exit 1
