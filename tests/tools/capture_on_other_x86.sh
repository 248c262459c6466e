#!/usr/bin/env bash
# The show's frames at 20, 60 and 95 s as processors without AVX-512 make them: glowroom-capture
# under qemu-x86_64 posing as a Haswell (AVX2, F16C) and as a Nehalem (SSE4.2). Those frames
# differ from this machine's own by Embree's choice of kernels alone: captured here with our
# paths and Embree's kernels set to what the emulated processor takes (GLOWROOM_ISA, and an
# .embree3 file with Embree's isa= setting in the working folder, which Embree reads when
# a device is made), the frames must be the same bytes. The differences from this machine's
# widest paths are printed in pixels (ImageMagick's compare), for the README.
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

# shoot <name> <embree isa or ""> <command>...: captures the times into $work/<name>, run in a
# folder of its own whose .embree3 names Embree's kernels when given.
shoot() {
  local name=$1 embree=$2
  shift 2
  mkdir -p "$work/$name.run"
  if [ -n "$embree" ]; then
    echo "isa=$embree" >"$work/$name.run/.embree3"
  fi
  (cd "$work/$name.run" && "$@" "$capture" --out "$work/$name" "${times[@]}") \
    2>"$work/$name.err" >/dev/null || fail "$name: $(tail -n 1 "$work/$name.err")"
}

shoot native "" env
for cpu in Haswell:avx2:avx2 Nehalem:baseline:sse4.2; do
  IFS=: read -r model path embree <<<"$cpu"
  shoot "$model" "" "$qemu" -cpu "$model"
  shoot "$model-here" "$embree" env GLOWROOM_ISA="$path"
  for time in "${times[@]}"; do
    name=$(printf 'frame_%07.3f.png' "$time")
    cmp -s "$work/$model/$name" "$work/$model-here/$name" ||
      fail "$model $name: not the frame this machine makes with GLOWROOM_ISA=$path and Embree's $embree kernels"
    pixels=$(compare -metric AE "$work/native/$name" "$work/$model/$name" /dev/null 2>&1)
    echo "$model $name: $pixels pixels differ from this machine's widest paths"
  done
done

[ "$failures" -eq 0 ] || exit 1
