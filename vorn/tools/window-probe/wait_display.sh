# Sourced by scripts that start an application on an X display. wait_display waits up to ten
# seconds for $DISPLAY to take connections (a virtual display started beside the run may not yet),
# and fails when it never does.
wait_display() {
  until=$(($(date +%s) + 10))
  while :; do
    python3 -c "
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if d: x.XCloseDisplay(d)
sys.exit(0 if d else 1)" 2>/dev/null && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.5
  done
}

# own_display starts a virtual X server of the run's own and points DISPLAY at it: the server
# picks a free display number itself, so runs side by side never share one, nor lose it when
# another run's server ends. It ends with the script. Without Xvfb, $DISPLAY is kept and waited for.
own_display() {
  command -v Xvfb >/dev/null || { wait_display; return; }
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  own_xvfb=$!
  trap 'kill "$own_xvfb" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  number=$(tr -dc '0-9' <"$number_file")
  rm -f "$number_file"
  [ -n "$number" ] || return 1
  DISPLAY=":$number"
  export DISPLAY
}

# start_app ERR READY COMMAND...: starts COMMAND in the background with VORN_READY_DIR=READY and
# its standard error in ERR, and waits for its first frame. A start that found no X display is
# tried again, up to five times. Sets $app to its process id; fails when it never drew.
start_app() {
  err=$1 ready=$2
  shift 2
  for _ in 1 2 3 4 5; do
    rm -rf "$ready"
    mkdir -p "$ready"
    VORN_READY_DIR="$ready" "$@" >/dev/null 2>"$err" &
    app=$!
    for _ in $(seq 100); do
      [ -n "$(ls "$ready")" ] && return 0
      kill -0 "$app" 2>/dev/null || break
      sleep 0.2
    done
    [ -n "$(ls "$ready")" ] && return 0
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    grep -q "no X display" "$err" || return 1
    sleep 1
  done
  return 1
}
