#!/usr/bin/env bash
# glowroom-framebench as a user meets it: its usage on request, refused arguments before any
# rendering, outputs that cannot be written, and the header that says what was measured on.
#
#   framebench_cli.sh <glowroom-framebench> <work dir>
set -uo pipefail

bench=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}

# expect_failure <name> <status> <text of the only line on standard error>
expect_failure() {
  local name=$1 expected_status=$2 text=$3
  [ "$status" -eq "$expected_status" ] || fail "$name: status $status, expected $expected_status"
  local last
  last=$(grep -v '^loading the show\|^\[' "$work/$name.err")
  [ "$(echo "$last" | wc -l)" -eq 1 ] || fail "$name: more than one line: $last"
  echo "$last" | grep -qF -- "$text" || fail "$name: \"$last\" does not say \"$text\""
  echo "$name: status $status: $last"
}

# Nothing was rendered: the loading line never came.
expect_no_rendering() {
  ! grep -q "loading the show" "$work/$1.err" || fail "$1: the show was loaded before the refusal"
}

## Usage
run help "$bench" --help
[ "$status" -eq 0 ] || fail "--help: status $status"
grep -q "^usage: glowroom-framebench" "$work/help.out" || fail "--help: no usage"
[ ! -s "$work/help.err" ] || fail "--help wrote to standard error"
for option in --times --frames --json --no-rays --no-floor --no-scaling --straightforward-raster; do
  grep -qE -- "^ +$option" "$work/help.out" || fail "--help does not list $option"
done

## Refused arguments: status 2, one line, nothing rendered.
while IFS='|' read -r arguments message; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086
  run refused "$bench" $arguments
  expect_failure refused 2 "glowroom-framebench: $message"
  expect_no_rendering refused
done <<'TABLE'
--bogus|unknown argument --bogus
--times 0:inf:1|--times: "inf" is not a decimal number
--times 0:102.5:0|--times step: 0 is outside 0.01 to 102.5
--times 0:102.5:0.001|--times step: 0.001 is outside 0.01 to 102.5
--times 5:1:1|--times: 1 comes before 5
--times 1:2|--times: "1:2" is neither a list nor FROM:TO:STEP
--times 1,,2|--times: "" is not a decimal number
--times -1|--times: -1 is outside 0 to 102.5
--times 0x10|--times: "0x10" is not a decimal number
--times 1e-45,200|--times: 200 is outside 0 to 102.5
--frames -3|--frames: -3 is outside 1 to 1000
--frames 0|--frames: 0 is outside 1 to 1000
--frames 2.5|--frames: "2.5" is not a whole number
--frames 99999999999999999999|--frames: 99999999999999999999 is outside 1 to 1000
--frames|--frames: needs a value
--no-rays=1|--no-rays: takes no value
TABLE

## A JSON file that cannot be written is refused before the show is loaded.
touch "$work/a-file"
run json-folder "$bench" --times 5 --frames 1 --json "$work/a-file/out.json"
expect_failure json-folder 1 "cannot create the folder $work/a-file"
expect_no_rendering json-folder

## Writes that fail after the run: status 1 and one line, never 0.
quick=(--times 5 --frames 1 --no-rays --no-scaling)
run json-full "$bench" "${quick[@]}" --json /dev/full
expect_failure json-full 1 "cannot write /dev/full: No space left on device"
run stdout-full "$bench" "${quick[@]}"
"$bench" "${quick[@]}" >/dev/full 2>"$work/stdout-full.err"
status=$?
expect_failure stdout-full 1 "cannot write standard output: No space left on device"

## A run with its header in the tables and the JSON.
run whole "$bench" "${quick[@]}" --json "$work/out.json"
[ "$status" -eq 0 ] || fail "run: status $status: $(cat "$work/whole.err")"
grep -qE "^processor: .+, [0-9]+ cores, .+" "$work/whole.out" || fail "no processor line: $(head -n 3 "$work/whole.out")"
grep -qE "^build: [A-Za-z]+, commit [0-9a-f]+.*, run 20[0-9-]+T[0-9:]+Z" "$work/whole.out" ||
  fail "no build line: $(head -n 3 "$work/whole.out")"
/usr/bin/python3 - "$work/out.json" <<'PY' || fail "the JSON lacks its header"
import json, sys
data = json.load(open(sys.argv[1]))
for key in ("processor", "cores", "instruction_set", "build_type", "commit", "date"):
    assert data[key] not in ("", None, 0), key
assert data["times"][0]["show_time"] == 5
PY
[ -z "$(find "$work" -name '.*partial*')" ] || fail "temporary files left"
head -n 2 "$work/whole.out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case behaved"
