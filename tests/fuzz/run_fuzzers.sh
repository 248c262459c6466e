#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for the given time each, starting from its
# seed corpus in tests/fuzz/corpus. New inputs go to <build>/corpus/<target>, inputs that
# crash or break a check to <build>/crashes/.
#
#   run_fuzzers.sh <build dir> <seconds per target>
set -uo pipefail

build=$1
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$build/crashes"
failed=()
for seed_dir in "$seeds"/*/; do
  target=$(basename "$seed_dir")
  mkdir -p "$build/corpus/$target"
  echo "== $target: $seconds s"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$target-" "$build/corpus/$target" "$seed_dir" \
       2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$target.log"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]} (inputs in $build/crashes)" >&2
  exit 1
fi
echo "every fuzz target ran $seconds s without a finding"
