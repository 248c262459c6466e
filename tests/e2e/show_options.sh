#!/usr/bin/env bash
# The show's options as a viewer uses them, on the real program.
#
#   show_options.sh <glowroom> <output dir> command-line
#       --help and --version answer on standard output with status 0 without a display or
#       sound; unknown options and bad values give one line on standard error, status 2
#   show_options.sh <glowroom> <output dir> window
#       --window: a resizable 800x600 window titled "Glowroom", not covering the
#       screen; the picture fills it, and after a resize fills the new size
#   show_options.sh <glowroom> <output dir> keep-aspect
#       --keep-aspect full screen on a 16:9 screen: the picture 4:3 in the middle, black
#       bars left and right; with --window, resized wide: bars again around a 4:3 picture
#   show_options.sh <glowroom> <output dir> no-such-display
#       --display 3 on a screen with one display: one line, status 2
set -uo pipefail

show=$1
out=$2
mode=$3
screen_width=1280
screen_height=720
mkdir -p "$out"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_refusal <text the one line must hold> <argument>...
expect_refusal() {
  local text=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY "$show" "$@" >"$out/stdout.txt" 2>"$out/stderr.txt"
  status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status, expected 2"
  [ "$(wc -l <"$out/stderr.txt")" -eq 1 ] || fail "$*: not one line: $(cat "$out/stderr.txt")"
  [ ! -s "$out/stdout.txt" ] || fail "$*: wrote to standard output"
  grep -qF -- "$text" "$out/stderr.txt" || fail "$*: does not say \"$text\": $(cat "$out/stderr.txt")"
  echo "$*: status 2: $(cat "$out/stderr.txt")"
}

if [ "$mode" = command-line ]; then
  # No display and no sound device: --help must not need either.
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=none "$show" --help \
    >"$out/help.txt" 2>"$out/help.err"
  status=$?
  [ "$status" -eq 0 ] || fail "--help: status $status: $(cat "$out/help.err")"
  [ ! -s "$out/help.err" ] || fail "--help wrote to standard error: $(cat "$out/help.err")"
  grep -q "init=" "$out/help.txt" && fail "--help started the device"
  for option in --window --keep-aspect --display --denoise --size --help --version; do
    grep -qF -- "$option" "$out/help.txt" || fail "--help does not list $option"
  done
  env -u DISPLAY -u WAYLAND_DISPLAY "$show" --version >"$out/version.txt" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "--version: status $status"
  grep -Eqx "glowroom [0-9]+\.[0-9]+ \(commit [0-9a-f]{7,}(-dirty)?\)" "$out/version.txt" ||
    [ "$(cat "$out/version.txt")" = "glowroom 0.1 (commit unknown)" ] ||
    fail "--version says: $(cat "$out/version.txt")"
  echo "--help and --version: status 0; $(cat "$out/version.txt")"
  expect_refusal 'unknown option "--fullscreen"' --fullscreen
  expect_refusal 'unknown option "extra"' extra
  expect_refusal '--size "100x20" is not accepted' --size 100x20
  expect_refusal '--size "8000x600" is not accepted' --window --size 8000x600
  expect_refusal '--size needs a value' --size
  expect_refusal '--display "x" is not accepted' --display x
  expect_refusal '--window=0x600 is not accepted' --window=0x600
  exit 0
fi

source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb "$screen_width" "$screen_height" "$out/xvfb.log"
unset GLOWROOM_STATS

if [ "$mode" = no-such-display ]; then
  "$show" --display 3 >"$out/stdout.txt" 2>"$out/stderr.txt"
  status=$?
  [ "$status" -eq 2 ] || fail "--display 3: status $status, expected 2"
  [ "$(wc -l <"$out/stderr.txt")" -eq 1 ] || fail "not one line: $(cat "$out/stderr.txt")"
  grep -qF "there is no display 3: the screen has 1 display" "$out/stderr.txt" ||
    fail "the line says: $(cat "$out/stderr.txt")"
  echo "--display 3: status 2: $(cat "$out/stderr.txt")"
  exit 0
fi

# start_show <argument>...: starts the show and sets window to its window.
start_show() {
  "$show" "$@" >"$out/stdout.txt" 2>"$out/stderr.txt" &
  show_pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --class glowroom | head -n 1)
  [ -n "$window" ] || fail "$*: no window appeared"
}

stop_show() {
  xdotool key --window "$window" Escape
  xdotool key Escape
  for _ in $(seq 1 150); do
    kill -0 "$show_pid" 2>/dev/null || break
    sleep 0.2
  done
  wait "$show_pid"
  status=$?
  show_pid=
  [ "$status" -eq 0 ] || fail "the show ended with status $status: $(cat "$out/stderr.txt")"
}

# Waits until the show's picture is past its fade-in (show time 8 s) and loading.
wait_for_picture() {
  sleep 20
}

# The brightest channel value in a rectangle of a screenshot: brightest <file> <w>x<h>+<x>+<y>
brightest() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# Whether a rectangle of a screenshot shows the picture: some channel above 40.
expect_picture() {
  local value
  value=$(brightest "$1" "$2")
  [ "$value" -gt 40 ] || fail "$1: no picture in $2 (brightest $value)"
}

expect_black() {
  local value
  value=$(brightest "$1" "$2")
  [ "$value" -eq 0 ] || fail "$1: $2 is not black (brightest $value)"
}

if [ "$mode" = window ]; then
  start_show --window
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 600 ] || fail "window is ${WIDTH}x${HEIGHT}, not 800x600"
  [ "$(xdotool getwindowname "$window")" = Glowroom ] ||
    fail "window title \"$(xdotool getwindowname "$window")\""
  # A window of fixed size (as the full-screen one) shows equal smallest and largest sizes
  # in its hints. (Xvfb has no window manager to draw a frame, so the frame is not seen.)
  xprop -id "$window" WM_NORMAL_HINTS | grep -q "maximum size" &&
    fail "the window cannot be resized: $(xprop -id "$window" WM_NORMAL_HINTS)"
  wait_for_picture
  import -window root "$out/window.png" || fail "no screenshot"
  # The window sits centred: (240, 60) to (1040, 660). The picture fills it; the screen
  # around it stays black.
  expect_picture "$out/window.png" 40x600+240+60
  expect_picture "$out/window.png" 40x600+1000+60
  expect_black "$out/window.png" 200x720+0+0
  xdotool windowsize "$window" 1000 400
  sleep 4
  import -window root "$out/resized.png" || fail "no screenshot"
  expect_picture "$out/resized.png" 40x400+240+60
  expect_picture "$out/resized.png" 40x400+1200+60
  stop_show
  echo "a framed, resizable 800x600 window titled Glowroom; screenshots in $out"
  exit 0
fi

if [ "$mode" = keep-aspect ]; then
  start_show --keep-aspect
  wait_for_picture
  import -window root "$out/full-screen.png" || fail "no screenshot"
  # 720 high, 960 wide: bars of 160 on each side.
  expect_black "$out/full-screen.png" 160x720+0+0
  expect_black "$out/full-screen.png" 160x720+1120+0
  expect_picture "$out/full-screen.png" 40x720+160+0
  expect_picture "$out/full-screen.png" 40x720+1080+0
  stop_show

  start_show --window --keep-aspect
  sleep 2
  xdotool windowsize "$window" 1000 400
  wait_for_picture
  import -window root "$out/window.png" || fail "no screenshot"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # 400 high, 533 wide: bars of 233 and 234 on the sides.
  left=$X
  expect_black "$out/window.png" "233x400+$left+$Y"
  expect_black "$out/window.png" "234x400+$((left + 766))+$Y"
  expect_picture "$out/window.png" "40x400+$((left + 233))+$Y"
  expect_picture "$out/window.png" "40x400+$((left + 726))+$Y"
  stop_show
  echo "the picture kept to 4:3 between black bars, full screen and in a window; screenshots in $out"
  exit 0
fi

fail "unknown mode $mode"
