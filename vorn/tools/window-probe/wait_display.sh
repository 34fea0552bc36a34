# Sourced by scripts that start an application on an X display: wait_display waits up to ten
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
