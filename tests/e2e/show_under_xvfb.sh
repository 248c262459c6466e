#!/usr/bin/env bash
# Runs the real show under a private Xvfb server and checks what a viewer would see.
#
#   show_under_xvfb.sh <glowroom> <output dir> escape   the window covers the screen; Escape
#                                                        ends the show with status 0
#   show_under_xvfb.sh <glowroom> <output dir> to-end   the show ends by itself, status 0
#   show_under_xvfb.sh <glowroom> <output dir> stats    with GLOWROOM_STATS=1 the frame-rate
#                                                        readout comes once a second
#   show_under_xvfb.sh <glowroom> <output dir> no-ray-tracing
#                                                        a device without ray tracing: one
#                                                        message box, status 0 once dismissed
#   show_under_xvfb.sh <glowroom> <output dir> sigterm  SIGTERM (and sigint: SIGINT) while
#                                                        the show runs ends it after the
#                                                        frame, status 143 (130)
#   show_under_xvfb.sh <glowroom> <output dir> signal-during-refusal
#                                                        SIGTERM to the show alone while its
#                                                        refusal message box is up closes
#                                                        the box, status 143
#   show_under_xvfb.sh <glowroom> <output dir> killed-during-refusal
#                                                        SIGHUP, SIGQUIT or SIGKILL to the show
#                                                        alone while its refusal message box
#                                                        is up: the box's process and every
#                                                        window of the show go with it
#   show_under_xvfb.sh <glowroom> <output dir> closed-stdout
#                                                        standard output a pipe nobody reads:
#                                                        the show runs on, Escape ends it, 0
#   show_under_xvfb.sh <glowroom> <output dir> no-display
#                                                        without a display, or with a display
#                                                        that does not exist: one line on
#                                                        standard error naming it, status 1
#   show_under_xvfb.sh <glowroom> <output dir> bad-setting
#                                                        a ray-tracing tier that is not
#                                                        accepted: one line, status 2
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

# Runs the show without a window system and checks its one line on standard error and its
# status: expect_one_line <status> <text the line must hold> <env arguments>...
expect_one_line() {
  local expected_status=$1 expected_text=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "$@" "$show" \
    >"$out/stdout.txt" 2>"$out/stderr.txt"
  status=$?
  [ "$status" -eq "$expected_status" ] || fail "$*: status $status, expected $expected_status"
  lines=$(wc -l <"$out/stderr.txt")
  [ "$lines" -eq 1 ] || fail "$*: expected one line on standard error, got $lines: $(cat "$out/stderr.txt")"
  grep -qF -- "$expected_text" "$out/stderr.txt" ||
    fail "$*: the message does not say \"$expected_text\": $(cat "$out/stderr.txt")"
  echo "$*: status $status, message: $(cat "$out/stderr.txt")"
}

if [ "$mode" = no-display ]; then
  expect_one_line 1 "neither DISPLAY nor WAYLAND_DISPLAY is set"
  missing_display=177
  while [ -e "/tmp/.X11-unix/X$missing_display" ]; do
    missing_display=$((missing_display + 1))
  done
  expect_one_line 1 "X11 display :$missing_display could not be opened" DISPLAY=":$missing_display"
  expect_one_line 1 "Wayland display wayland-0 needs XDG_RUNTIME_DIR, which is not set" \
    WAYLAND_DISPLAY=wayland-0
  exit 0
fi

if [ "$mode" = bad-setting ]; then
  for value in abc 1.5 -1 4294967296; do
    expect_one_line 2 "GLOWROOM_SOFTGPU_RAYTRACING_TIER=$value is not accepted: use 0" \
      GLOWROOM_SOFTGPU_RAYTRACING_TIER="$value"
  done
  exit 0
fi

source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb "$screen_width" "$screen_height" "$out/xvfb.log"

if [ "$mode" = no-ray-tracing ] || [ "$mode" = signal-during-refusal ] ||
   [ "$mode" = killed-during-refusal ]; then
  export GLOWROOM_SOFTGPU_RAYTRACING_TIER=0
fi
if [ "$mode" = stats ]; then
  export GLOWROOM_STATS=1
else
  unset GLOWROOM_STATS
fi
# A background job of a script inherits SIGINT as ignored; the show gets it as a terminal
# would give it.
if [ "$mode" = closed-stdout ]; then
  env --default-signal=INT "$show" > >(exit 0) 2>"$out/stderr.txt" &
elif [ "$mode" != killed-during-refusal ]; then
  env --default-signal=INT "$show" >"$out/stdout.txt" 2>"$out/stderr.txt" &
fi
show_pid=$!

# Waits up to $1 seconds for the show to exit and sets status to its exit status; status
# stays empty when it did not exit in time.
status=
wait_for_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$show_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.2
  done
  wait "$show_pid"
  status=$?
}

# The message box is a small untitled top-level window of its own; the show's window stays
# open behind it.
top_level_windows() {
  xwininfo -root -children | awk '/^ +0x/ {print $1}'
}

# The viewable top-level windows narrower than the screen: message boxes.
message_boxes() {
  for candidate in $(top_level_windows); do
    info=$(xwininfo -id "$candidate")
    if echo "$info" | grep -q "Map State: IsViewable" &&
       [ "$(echo "$info" | awk '/Width:/ {print $2}')" -lt "$screen_width" ]; then
      echo "$candidate"
    fi
  done
}

# Sets box to the first message box within 30 s, or to nothing.
wait_for_message_box() {
  box=
  for _ in $(seq 1 150); do
    box=$(message_boxes | head -n 1)
    [ -n "$box" ] && return
    sleep 0.2
  done
}

if [ "$mode" = signal-during-refusal ]; then
  wait_for_message_box
  [ -n "$box" ] || fail "no message box appeared"
  kill -TERM "$show_pid"
  wait_for_exit 10
  [ -n "$status" ] || fail "the show did not end within 10 s of SIGTERM with its message box up"
  show_pid=
  [ "$status" -eq 143 ] || fail "the show exited with status $status, not 143"
  sleep 0.5
  [ -z "$(message_boxes)" ] || fail "the message box stayed up"
  echo "SIGTERM closed the message box; the show exited with status 143"
  exit 0
fi

viewable_windows() {
  for candidate in $(top_level_windows); do
    xwininfo -id "$candidate" | grep -q "Map State: IsViewable" && echo "$candidate"
  done
}

# A process that runs (not one that has ended and waits to be reaped).
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null)
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# The show's processes: its own and its children.
show_processes() {
  echo "$show_pid"
  pgrep -P "$show_pid"
}

if [ "$mode" = killed-during-refusal ]; then
  ulimit -c 0  # SIGQUIT would dump the show's core
  for signal in HUP QUIT KILL; do
    env --default-signal=INT,QUIT "$show" >"$out/stdout.txt" 2>"$out/stderr.txt" &
    show_pid=$!
    wait_for_message_box
    [ -n "$box" ] || fail "SIG$signal: no message box appeared"
    processes=$(show_processes)
    [ "$(echo "$processes" | wc -l)" -ge 2 ] || fail "SIG$signal: the box has no process of its own"
    kill -"$signal" "$show_pid"
    wait_for_exit 20
    [ -n "$status" ] || fail "SIG$signal: the show did not end within 20 s"
    show_pid=
    # The box's own process ends once it sees the show gone; on a loaded machine that can
    # take a few seconds.
    for _ in $(seq 1 75); do
      left=$(for pid in $processes; do running "$pid" && echo "$pid"; done)
      windows=$(viewable_windows)
      [ -z "$left" ] && [ -z "$windows" ] && break
      sleep 0.2
    done
    [ -z "$left" ] || fail "SIG$signal: processes left running:" $left
    [ -z "$windows" ] || fail "SIG$signal: windows left on the screen: $windows"
    echo "SIG$signal (status $status): no process and no window of the show is left"
  done
  exit 0
fi

if [ "$mode" = no-ray-tracing ]; then
  wait_for_message_box
  [ -n "$box" ] || fail "no message box appeared"
  sleep 1
  import -window root "$out/screen.png" || fail "no screenshot"
  boxes=$(message_boxes | wc -l)
  [ "$boxes" -eq 1 ] || fail "expected one message box, found $boxes"
  xdotool windowfocus --sync "$box" key Return
  wait_for_exit 30
  [ -n "$status" ] || fail "the show did not end after the message box was dismissed"
  show_pid=
  [ "$status" -eq 0 ] || fail "the show exited with status $status"
  grep -qx "init=0" "$out/stdout.txt" || fail "no init line: $(cat "$out/stdout.txt")"
  echo "one message box ($box), dismissed; the show exited with status 0"
  exit 0
fi

window=$(timeout 60 xdotool search --sync --onlyvisible --class glowroom | head -n 1)
[ -n "$window" ] || fail "no window appeared"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X" -eq 0 ] && [ "$Y" -eq 0 ] || fail "window at ($X, $Y), not at the top-left corner"
[ "$WIDTH" -eq "$screen_width" ] && [ "$HEIGHT" -eq "$screen_height" ] ||
  fail "window is ${WIDTH}x${HEIGHT}, the screen ${screen_width}x${screen_height}"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "window is not viewable"
import -window root "$out/screen.png" || fail "no screenshot"
size=$(identify -format '%wx%h' "$out/screen.png")
[ "$size" = "${screen_width}x${screen_height}" ] || fail "screenshot is $size"
echo "window $window covers the screen (${WIDTH}x${HEIGHT}); screenshot in $out/screen.png"

case "$mode" in
  escape | closed-stdout)
    [ "$mode" = escape ] || sleep 3
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended before Escape was pressed"
    xdotool key --window "$window" Escape
    xdotool key Escape
    wait_for_exit 30
    [ -n "$status" ] || fail "the show did not end within 30 s of Escape"
    ;;
  to-end)
    wait_for_exit 240
    [ -n "$status" ] || fail "the show did not end by itself within 240 s"
    ;;
  sigterm | sigint)
    signal=$(echo "$mode" | sed 's/^sig//' | tr a-z A-Z)
    expected_status=$([ "$signal" = INT ] && echo 130 || echo 143)
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended before SIG$signal"
    kill -"$signal" "$show_pid"
    wait_for_exit 10
    [ -n "$status" ] || fail "the show did not end within 10 s of SIG$signal"
    show_pid=
    [ "$status" -eq "$expected_status" ] ||
      fail "SIG$signal: status $status, expected $expected_status: $(cat "$out/stderr.txt")"
    grep -qx "init=0" "$out/stdout.txt" || fail "no init line: $(cat "$out/stdout.txt")"
    echo "SIG$signal ended the show with status $status"
    exit 0
    ;;
  stats)
    readout=' fps; median frame work, CPU-ms (wall-ms): 2D passes '
    for _ in $(seq 1 300); do
      [ "$(grep -cF "$readout" "$out/stderr.txt")" -ge 3 ] && break
      sleep 0.2
    done
    xdotool key --window "$window" Escape
    xdotool key Escape
    wait_for_exit 30
    [ -n "$status" ] || fail "the show did not end within 30 s of Escape"
    lines=$(grep -cF "$readout" "$out/stderr.txt")
    [ "$lines" -ge 3 ] || fail "expected readout lines on standard error, got: $(cat "$out/stderr.txt")"
    number='-?[0-9]+\.[0-9]'
    stage="$number \($number\)"
    format="^glowroom: show time $number+-$number+ s; $number fps; median frame work, CPU-ms \(wall-ms\): 2D passes $stage, ray dispatch $stage, composite $stage, presentation $stage; pauses $number ms\$"
    grep -F "$readout" "$out/stderr.txt" | grep -Evq "$format" &&
      fail "a readout line out of format: $(grep -F "$readout" "$out/stderr.txt" | grep -Ev "$format" | head -n 1)"
    echo "$lines readout lines, the first: $(grep -m 1 -F "$readout" "$out/stderr.txt")"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
show_pid=
[ "$status" -eq 0 ] || fail "the show exited with status $status: $(cat "$out/stderr.txt")"
if [ "$mode" != stats ] && grep -q " fps; " "$out/stderr.txt"; then
  fail "a frame-rate readout without GLOWROOM_STATS: $(cat "$out/stderr.txt")"
fi
echo "the show exited with status 0"
