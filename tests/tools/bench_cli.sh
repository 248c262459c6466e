#!/usr/bin/env bash
# glowroom-bench's device settings, checked before any benchmark runs: a value that is not
# accepted, or an instruction-set path this processor lacks, ends it with one line naming the
# setting and status 2; an accepted path lists the benchmarks.
#
#   bench_cli.sh <glowroom-bench command> <work dir> <path this processor lacks, or "">
set -uo pipefail

bench=$1
work=$2
lacking=$3
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# On x86-64 the processor may have every path; then only the other cases are checked here.
if [ -z "$lacking" ] && ! grep -qw avx512f /proc/cpuinfo; then
  lacking=avx512
fi

while IFS='|' read -r setting message; do
  [ -n "$setting" ] || continue
  env "$setting" "$bench" --benchmark_list_tests >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$setting: status $status, expected 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$setting: not one line: $(cat "$work/err")"
  grep -qF -- "glowroom-bench: $message" "$work/err" ||
    fail "$setting: \"$(cat "$work/err")\" does not say \"$message\""
  [ ! -s "$work/out" ] || fail "$setting: benchmarks were listed"
  echo "$setting: status $status: $(cat "$work/err")"
done <<TABLE
GLOWROOM_ISA=sse4|GLOWROOM_ISA=sse4 is not accepted
GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5|GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 is not accepted
${lacking:+GLOWROOM_ISA=$lacking|GLOWROOM_ISA=$lacking is not available on this processor}
TABLE
[ -n "$lacking" ] || echo "this processor has every path: no lacking path to refuse"

# The narrowest path every processor has is accepted, the benchmarks listed.
GLOWROOM_ISA=baseline "$bench" --benchmark_list_tests >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "GLOWROOM_ISA=baseline: status $status: $(cat "$work/err")"
[ -s "$work/out" ] || fail "GLOWROOM_ISA=baseline: no benchmarks listed"
echo "GLOWROOM_ISA=baseline: status $status, $(wc -l <"$work/out") benchmarks"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case behaved"
