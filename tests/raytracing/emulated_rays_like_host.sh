#!/usr/bin/env bash
# The rays of the show room at 20, 60 and 95 s under qemu-x86_64 posing as a Haswell and as a
# Nehalem, beside those of this machine run the same way: softgpu on the path of the same name
# (GLOWROOM_ISA), Embree on the kernels that processor gets (GLOWROOM_EMBREE_CONFIG), and the C
# library's sine and cosine without FMA for the Nehalem (its FMA forms round differently).
# Every pixel whose rays part must part on a hit of a ray both sides traced with the same
# inputs: then what differs is what Embree found, not what the programs computed.
#
#   emulated_rays_like_host.sh <raytracing-ray-records> <qemu-x86_64> <work dir>
set -uo pipefail

records=$1
qemu=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0

for cpu in Haswell:avx2:avx2: Nehalem:baseline:sse4.2:glibc.cpu.hwcaps=-AVX2,-FMA; do
  IFS=: read -r model path embree tunables <<<"$cpu"
  for time in 20 60 95; do
    emulated="$work/$model-$time.rays"
    here="$work/$model-here-$time.rays"
    "$qemu" -cpu "$model" "$records" write "$time" "$emulated" ||
      { echo "FAIL: $model at $time s: status $?"; failures=$((failures + 1)); continue; }
    env GLOWROOM_ISA="$path" GLOWROOM_EMBREE_CONFIG="isa=$embree" ${tunables:+GLIBC_TUNABLES=$tunables} \
      "$records" write "$time" "$here" ||
      { echo "FAIL: this machine at $time s: status $?"; failures=$((failures + 1)); continue; }
    echo -n "$model at $time s: "
    "$records" compare "$here" "$emulated" || failures=$((failures + 1))
    rm -f "$emulated" "$here"
  done
done

[ "$failures" -eq 0 ] || exit 1
