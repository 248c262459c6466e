# Sourced by the end-to-end scripts: a private X server on a free display number for the
# show, and a cleanup at exit that ends the show (its pid in show_pid, when set) and the
# server.
#
#   start_private_xvfb <width> <height> <log file>   sets DISPLAY; fails the script when
#                                                    the server does not start

start_private_xvfb() {
  local display_fd display_number
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "${1}x${2}x24" -nolisten tcp >"$3" 2>&1 &
  xvfb_pid=$!
  if ! read -r -t 20 display_number <&"$display_fd"; then
    echo "FAIL: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  show_pid=
  trap stop_private_xvfb EXIT
  # The server names its display once it listens, but a client has been seen refused there
  # now and then (the show then stops with "cannot open the display"): wait until one gets in.
  local tries=0
  until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge 50 ]; then
      echo "FAIL: Xvfb on $DISPLAY takes no clients" >&2
      exit 1
    fi
    sleep 0.2
  done
}

stop_private_xvfb() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
