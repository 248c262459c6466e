#!/usr/bin/env bash
# glowroom-capture at 20, 60 and 95 s, and the denoised picture at 70 s, on each
# instruction-set path this processor has (GLOWROOM_ISA=avx512, avx2, baseline): every path
# must write the very same PNG bytes.
#
#   capture_every_isa.sh <glowroom-capture> <work dir>
set -uo pipefail

capture=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
reference=

for isa in avx512 avx2 baseline; do
  GLOWROOM_ISA=$isa "$capture" --out "$work/$isa" 20 60 95 2>"$work/$isa.err" &&
    GLOWROOM_ISA=$isa "$capture" --out "$work/$isa/denoised" --denoise 70 2>>"$work/$isa.err"
  status=$?
  if [ "$status" -eq 2 ] && grep -q "not available on this processor" "$work/$isa.err"; then
    echo "$isa: not on this processor"
    continue
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $isa: status $status: $(tail -n 1 "$work/$isa.err")" >&2
    failures=$((failures + 1))
    continue
  fi
  if [ -z "$reference" ]; then
    reference=$isa
    echo "$isa: $(ls "$work/$isa" | tr '\n' ' ')"
    continue
  fi
  for frame in "$work/$reference"/*.png "$work/$reference"/denoised/*.png; do
    name=${frame#"$work/$reference/"}
    if cmp -s "$frame" "$work/$isa/$name"; then
      echo "$isa: $name the same as on $reference"
    else
      echo "FAIL: $isa: $name differs from $reference's" >&2
      failures=$((failures + 1))
    fi
  done
done

[ -n "$reference" ] || { echo "FAIL: no path captured" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
