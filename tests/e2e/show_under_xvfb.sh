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
#   show_under_xvfb.sh <glowroom> <output dir> no-display
#                                                        without a display: one line on
#                                                        standard error, non-zero status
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

if [ "$mode" = no-display ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$show" >"$out/stdout.txt" 2>"$out/stderr.txt"
  status=$?
  [ "$status" -ne 0 ] || fail "the show reported success without a display"
  lines=$(wc -l <"$out/stderr.txt")
  [ "$lines" -eq 1 ] || fail "expected one line on standard error, got $lines: $(cat "$out/stderr.txt")"
  grep -q "display" "$out/stderr.txt" || fail "the message does not name the display: $(cat "$out/stderr.txt")"
  echo "no display: status $status, message: $(cat "$out/stderr.txt")"
  exit 0
fi

# A private X server on a free display number.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
  >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&"$display_fd" || fail "Xvfb did not start"
export DISPLAY=":$display_number"
show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

if [ "$mode" = no-ray-tracing ]; then
  export GLOWROOM_SOFTGPU_RAYTRACING_TIER=0
fi
if [ "$mode" = stats ]; then
  export GLOWROOM_STATS=1
else
  unset GLOWROOM_STATS
fi
"$show" >"$out/stdout.txt" 2>"$out/stderr.txt" &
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

if [ "$mode" = no-ray-tracing ]; then
  box=
  for _ in $(seq 1 150); do
    for candidate in $(top_level_windows); do
      info=$(xwininfo -id "$candidate")
      if echo "$info" | grep -q "Map State: IsViewable" &&
         [ "$(echo "$info" | awk '/Width:/ {print $2}')" -lt "$screen_width" ]; then
        box=$candidate
      fi
    done
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no message box appeared"
  sleep 1
  import -window root "$out/screen.png" || fail "no screenshot"
  boxes=0
  for candidate in $(top_level_windows); do
    info=$(xwininfo -id "$candidate")
    if echo "$info" | grep -q "Map State: IsViewable" &&
       [ "$(echo "$info" | awk '/Width:/ {print $2}')" -lt "$screen_width" ]; then
      boxes=$((boxes + 1))
    fi
  done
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
  escape)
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
    format="^glowroom: $number fps; median frame work, CPU-ms \(wall-ms\): 2D passes $stage, ray dispatch $stage, composite $stage, presentation $stage; pauses $number ms\$"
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
