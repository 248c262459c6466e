#!/usr/bin/env bash
# Short memory, from too little to start to enough for frames: under each address-space limit
# the show and the capture either run, or end with status 1 and one line on standard error
# naming what could not be had. Never a crash, never a second line.
#
#   short_memory.sh <glowroom> <glowroom-capture> <work dir>
set -uo pipefail

show=$1
capture=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
clean_ends=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check <name> <limit> <status> <status when it ran>: the status and the lines it left.
check() {
  local name=$1 limit=$2 status=$3 ran=$4
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$status" -eq "$ran" ]; then
    return
  fi
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ]; then
    fail "$name under $limit KB: status $status, $lines lines: $(head -c 400 "$work/err")"
    return
  fi
  clean_ends=$((clean_ends + 1))
  echo "$name under $limit KB: $(cat "$work/err")"
}

for limit in $(seq 100000 20000 520000); do
  # The show on an invisible window, ended after a few seconds when it got that far (124).
  (
    ulimit -v "$limit"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s TERM 6 "$show" \
      >/dev/null 2>"$work/err"
  )
  check glowroom "$limit" $? 124
  (
    ulimit -v "$limit"
    "$capture" --out "$work/stills" 30 >/dev/null 2>"$work/err"
  )
  status=$?
  grep -v " frames\? in " "$work/err" >"$work/err.only" ; mv "$work/err.only" "$work/err"
  check glowroom-capture "$limit" $status 0
done

[ "$clean_ends" -gt 0 ] || fail "no limit was short enough to be felt"
if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every limit ran or ended in one line ($clean_ends clean ends)"
