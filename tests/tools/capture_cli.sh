#!/usr/bin/env bash
# glowroom-capture as a user meets it: its usage on request, refused arguments, files and
# encoders that fail, a capture ended by a signal, and videos that keep their word. Every
# failure ends with one line on standard error naming the argument, the file or the command,
# and a non-zero status; no failure leaves a file under a final name or a temporary file.
#
#   capture_cli.sh <glowroom-capture> <work dir>
set -uo pipefail

capture=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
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

# expect_failure <name> <status> <text of the only line on standard error>
expect_failure() {
  local name=$1 expected_status=$2 text=$3
  [ "$status" -eq "$expected_status" ] || fail "$name: status $status, expected $expected_status"
  local lines
  lines=$(wc -l <"$work/$name.err")
  [ "$lines" -eq 1 ] || fail "$name: $lines lines on standard error: $(cat "$work/$name.err")"
  grep -qF -- "$text" "$work/$name.err" ||
    fail "$name: \"$(cat "$work/$name.err")\" does not say \"$text\""
  echo "$name: status $status: $(cat "$work/$name.err")"
}

# expect_nothing_left <folder>: no file of the capture in the folder, nor in TMPDIR.
expect_nothing_left() {
  local left
  left=$(find "$1" "$TMPDIR" -mindepth 1 2>/dev/null)
  [ -z "$left" ] || fail "left behind: $left"
}

# frames_of <video>: the frames of its video stream.
frames_of() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1"
}

# seconds_of <video> <a|v>: the duration of its audio or video stream.
seconds_of() {
  ffprobe -v error -select_streams "$2:0" -show_entries stream=duration -of csv=p=0 "$1"
}

## Usage
for flag in --help -h; do
  run "help$flag" "$capture" "$flag"
  [ "$status" -eq 0 ] || fail "$flag: status $status"
  grep -q "^usage: glowroom-capture" "$work/help$flag.out" || fail "$flag: no usage on standard output"
  [ ! -s "$work/help$flag.err" ] || fail "$flag: wrote to standard error"
done
for option in --out --video --fps --from --to; do
  grep -E -- "^ +$option .*\(default: [^)]+\)" "$work/help--help.out" >/dev/null ||
    grep -A1 -E -- "^ +$option " "$work/help--help.out" | grep -q "(default: " ||
    fail "--help does not give $option with its default"
done

## Refused arguments: status 2, one line naming the argument and the fault, before loading
# (the bad device setting would be reported by the loading).
while IFS='|' read -r arguments message; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086
  run refused env GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 "$capture" $arguments
  expect_failure refused 2 "glowroom-capture: $message"
done <<'TABLE'
--out stills nan|show time: "nan" is not a decimal number
--out stills inf|show time: "inf" is not a decimal number
--out stills -inf|show time: "-inf" is not a decimal number
--out stills -3|show time: -3 is outside 0 to 102.5
--out stills 200|show time: 200 is outside 0 to 102.5
--out stills 0x10|show time: "0x10" is not a decimal number
--out stills 1e400|show time: 1e400 is outside 0 to 102.5
--out stills 5s|show time: "5s" is not a decimal number
--bogus|unknown option --bogus
--help=yes|--help: takes no value
--out|--out: needs a value
|give show times or --video
--video v.mp4 --fps nan|--fps: "nan" is not a whole number
--video v.mp4 --fps 1e-30|--fps: "1e-30" is not a whole number
--video v.mp4 --fps 0|--fps: 0 is outside 1 to 240
--video v.mp4 --fps 99999999999999999999|--fps: 99999999999999999999 is outside 1 to 240
--video v.mp4 --fps 2.5|--fps: "2.5" is not a whole number
--video v.mp4 --to 1e30|--to: 1e30 is outside 0 to 102.5
--video v.mp4 --from -1|--from: -1 is outside 0 to 102.5
--video v.mp4 --from 102.6|--from: 102.6 is outside 0 to 102.5
--video v.mp4 --from 5 --to 4|--to: comes before --from
TABLE
[ ! -e stills ] && [ ! -e "$work/stills" ] || fail "refused arguments created the output folder"

## Checks made before loading: a folder that cannot be made or written, a missing encoder.
touch "$work/a-file"
run folder env GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 "$capture" --out "$work/a-file/stills" 5
expect_failure folder 1 "cannot create the folder $work/a-file/stills"
mkdir -p "$work/read-only"
chmod 555 "$work/read-only"
if [ ! -w "$work/read-only" ]; then  # root writes anyway
  run read-only env GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 "$capture" --out "$work/read-only" 5
  expect_failure read-only 1 "cannot write to the folder $work/read-only"
fi
mkdir -p "$work/no-ffmpeg"
run missing-ffmpeg env PATH="$work/no-ffmpeg" GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 \
  "$capture" --video "$work/v.mp4" --to 0.1
expect_failure missing-ffmpeg 1 "cannot run ffmpeg: not found in PATH"

# A device setting that is not accepted.
run setting env GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 "$capture" --out "$work/stills" 5
expect_failure setting 2 "GLOWROOM_SOFTGPU_RAYTRACING_TIER=1.5 is not accepted"

# An instruction-set path that is not one of the list.
run isa env GLOWROOM_ISA=sse4 "$capture" --out "$work/stills" 5
expect_failure isa 2 "GLOWROOM_ISA=sse4 is not accepted"

## Files that cannot be written. A folder in the PNG's place; a PNG that leads to /dev/full.
mkdir -p "$work/blocked/frame_005.000.png" "$work/full"
run unopenable "$capture" --out "$work/blocked" 5
expect_failure unopenable 1 "cannot write $work/blocked/frame_005.000.png: Is a directory"
[ "$(find "$work/blocked" -mindepth 1 | wc -l)" -eq 1 ] || fail "unopenable: left $(ls -A "$work/blocked")"
ln -s /dev/full "$work/full/frame_005.000.png"
run full "$capture" --out "$work/full" 5
expect_failure full 1 "cannot write $work/full/frame_005.000.png: No space left on device"
[ -c /dev/full ] || fail "/dev/full is no longer a device"

# A full file system, injected as a file-size limit (its signal ignored, so writes past it fail
# with EFBIG): on the capture itself for stills, on the encoder alone for a video. Neither a
# truncated PNG nor a truncated video stays behind.
mkdir -p "$work/small" "$work/small-ffmpeg"
run small-stills bash -c "trap '' XFSZ; ulimit -f 8; exec \"\$0\" --out \"\$1\" 5 6" "$capture" \
  "$work/small"
expect_failure small-stills 1 "cannot write $work/small/frame_005.000.png: File too large"
expect_nothing_left "$work/small"
printf '#!/bin/sh\ntrap "" XFSZ\nulimit -f 16\nexec %s "$@"\n' "$(command -v ffmpeg)" \
  >"$work/small-ffmpeg/ffmpeg"
chmod +x "$work/small-ffmpeg/ffmpeg"
run small-video env PATH="$work/small-ffmpeg:$PATH" "$capture" --video "$work/small/v.mp4" \
  --fps 10 --to 1
[ "$status" -eq 1 ] || fail "small-video: status $status: $(cat "$work/small-video.err")"
tail -n 1 "$work/small-video.err" | grep -qF "$work/small/v.mp4" ||
  fail "small-video: the video is not named: $(tail -n 1 "$work/small-video.err")"
echo "small-video: status $status: $(tail -n 1 "$work/small-video.err")"
expect_nothing_left "$work/small"

# An ffmpeg that fails at once.
mkdir -p "$work/failing-ffmpeg"
printf '#!/bin/sh\nexit 3\n' >"$work/failing-ffmpeg/ffmpeg"
ln -s "$(command -v ffprobe)" "$work/failing-ffmpeg/ffprobe"
chmod +x "$work/failing-ffmpeg/ffmpeg"
run failing-ffmpeg env PATH="$work/failing-ffmpeg" "$capture" --video "$work/v.mp4" --to 0.1
[ "$status" -eq 1 ] || fail "failing-ffmpeg: status $status"
tail -n 1 "$work/failing-ffmpeg.err" | grep -q "exit status 3" ||
  fail "failing ffmpeg: its status is not named: $(tail -n 1 "$work/failing-ffmpeg.err")"
tail -n 1 "$work/failing-ffmpeg.err" | grep -qF "$work/v.mp4" ||
  fail "failing ffmpeg: the video file is not named"
[ ! -e "$work/v.mp4" ] || fail "failing ffmpeg: a video under the final name"
expect_nothing_left "$work/no-ffmpeg"

## A capture ended by a signal leaves neither its video, nor its music, nor its encoder.
for signal in TERM INT HUP; do
  mkdir -p "$work/signal"
  env --default-signal=INT "$capture" --video "$work/signal/long.mp4" --fps 10 --to 60 \
    >"$work/signal.out" 2>"$work/signal.err" &
  pid=$!
  for _ in $(seq 1 300); do
    [ -n "$(find "$work/signal" -name '.long.partial-*')" ] && [ -n "$(pgrep -P $pid)" ] && break
    sleep 0.1
  done
  sleep 1
  children=$(pgrep -P $pid)
  [ -n "$children" ] || fail "SIG$signal: no encoder was running"
  kill -"$signal" $pid
  wait $pid
  status=$?
  sleep 0.2
  left=$(for child in $children; do kill -0 "$child" 2>/dev/null && echo "$child"; done)
  [ -z "$left" ] || fail "SIG$signal: the encoder is still running"
  expect_nothing_left "$work/signal"
  echo "SIG$signal: status $status, nothing left"
done

## Stills that can be written, with names without blanks.
run stills "$capture" --out "$work/stills" 5 0.25
[ "$status" -eq 0 ] || fail "stills: status $status: $(cat "$work/stills.err")"
for name in frame_005.000.png frame_000.250.png; do
  [ -s "$work/stills/$name" ] || fail "stills: no $name in $(ls "$work/stills")"
done
[ -z "$(find "$work/stills" -name '.*')" ] || fail "stills: temporary files left"
[ -z "$(find "$work/stills" -type f ! -perm -0044)" ] || fail "stills: not readable by others"

## Videos that keep their word: every frame on the grid, with sound to the end.
# from|to|fps|frames
while IFS='|' read -r from to fps frames; do
  name="video-$from-$to-$fps"
  run "$name" "$capture" --video "$work/$name.mp4" --from "$from" --to "$to" --fps "$fps"
  [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$work/$name.err")"
  got=$(frames_of "$work/$name.mp4")
  [ "$got" = "$frames" ] || fail "$name: $got frames, expected $frames"
  video_seconds=$(seconds_of "$work/$name.mp4" v)
  audio_seconds=$(seconds_of "$work/$name.mp4" a)
  awk -v a="$audio_seconds" -v v="$video_seconds" 'BEGIN { exit !(a >= v - 0.05) }' ||
    fail "$name: sound of $audio_seconds s under a video of $video_seconds s"
  echo "$name: $got frames, video $video_seconds s, sound $audio_seconds s"
done <<'TABLE'
0|0.2|10|3
44.9|45|10|2
101.5|102.5|2|3
101.3|102.5|4|5
TABLE
[ -z "$(find "$TMPDIR" -mindepth 1)" ] || fail "videos left files in TMPDIR: $(ls -A "$TMPDIR")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case behaved"
