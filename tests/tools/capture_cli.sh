#!/usr/bin/env bash
# glowroom-capture as a user meets it: its usage on request, refused arguments, files and
# encoders that fail. Every failure ends with one line on standard error naming the file or
# the command, and a non-zero status.
#
#   capture_cli.sh <glowroom-capture> <work dir>
set -uo pipefail

capture=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <name> <command>...: runs it, keeps its status and outputs.
run() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}

# expect_failure <name> <status> <text of the last line of standard error>
expect_failure() {
  local name=$1 expected_status=$2 text=$3
  [ "$status" -eq "$expected_status" ] || fail "$name: status $status, expected $expected_status"
  local last
  last=$(tail -n 1 "$work/$name.err")
  echo "$last" | grep -qF -- "$text" || fail "$name: last line \"$last\" does not say \"$text\""
  echo "$name: status $status: $last"
}

for flag in --help -h; do
  run "help$flag" "$capture" "$flag"
  [ "$status" -eq 0 ] || fail "$flag: status $status"
  grep -q "^usage: glowroom-capture" "$work/help$flag.out" || fail "$flag: no usage on standard output"
  [ ! -s "$work/help$flag.err" ] || fail "$flag: wrote to standard error"
done

for value in nan inf -inf; do
  run "time$value" "$capture" --out "$work/stills" "$value"
  [ "$status" -eq 2 ] || fail "time $value: status $status, expected 2"
  grep -qF "not a finite number: $value" "$work/time$value.err" ||
    fail "time $value: $(head -n 1 "$work/time$value.err")"
done
run fps-nan "$capture" --video "$work/nan.mp4" --fps nan
[ "$status" -eq 2 ] || fail "--fps nan: status $status"
[ ! -e "$work/stills" ] || fail "refused times created the output folder"

# A device setting that is not accepted.
run setting env GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 "$capture" --out "$work/stills" 5
expect_failure setting 2 "GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 is not accepted"

# An instruction-set path that is not one of the list.
run isa env GLOWROOM_ISA=sse4 "$capture" --out "$work/stills" 5
expect_failure isa 2 "GLOWROOM_ISA=sse4 is not accepted"

# A folder that cannot be made: its parent is a file.
touch "$work/a-file"
run folder "$capture" --out "$work/a-file/stills" 5
expect_failure folder 1 "cannot create the folder $work/a-file/stills"

# A PNG that cannot be opened (a folder has its name), and one whose bytes cannot be
# written (it leads to /dev/full).
mkdir -p "$work/blocked/frame_005.000.png" "$work/full"
run unopenable "$capture" --out "$work/blocked" 5
expect_failure unopenable 1 "cannot write $work/blocked/frame_005.000.png: Is a directory"
ln -s /dev/full "$work/full/frame_005.000.png"
run full "$capture" --out "$work/full" 5
expect_failure full 1 "cannot write $work/full/frame_005.000.png: No space left on device"

# Stills that can be written, with names without blanks.
run stills "$capture" --out "$work/stills" 5 0.25
[ "$status" -eq 0 ] || fail "stills: status $status: $(cat "$work/stills.err")"
for name in frame_005.000.png frame_000.250.png; do
  [ -s "$work/stills/$name" ] || fail "stills: no $name in $(ls "$work/stills")"
done

# No ffmpeg in PATH, and an ffmpeg that fails at once.
mkdir -p "$work/no-ffmpeg" "$work/failing-ffmpeg"
printf '#!/bin/sh\nexit 3\n' >"$work/failing-ffmpeg/ffmpeg"
chmod +x "$work/failing-ffmpeg/ffmpeg"
run missing-ffmpeg env PATH="$work/no-ffmpeg" "$capture" --video "$work/v.mp4" --to 0.1
expect_failure missing-ffmpeg 1 "cannot run ffmpeg: No such file or directory"
run failing-ffmpeg env PATH="$work/failing-ffmpeg" "$capture" --video "$work/v.mp4" --to 0.1
expect_failure failing-ffmpeg 1 "ffmpeg"
tail -n 1 "$work/failing-ffmpeg.err" | grep -q "exit status 3" ||
  fail "failing ffmpeg: its status is not named: $(tail -n 1 "$work/failing-ffmpeg.err")"
tail -n 1 "$work/failing-ffmpeg.err" | grep -qF "$work/v.mp4" ||
  fail "failing ffmpeg: the video file is not named"

# A short video with the music, through the real ffmpeg.
run video "$capture" --video "$work/short.mp4" --fps 10 --to 0.2
[ "$status" -eq 0 ] || fail "video: status $status: $(cat "$work/video.err")"
[ -s "$work/short.mp4" ] || fail "video: no file"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case behaved"
