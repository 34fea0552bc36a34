# Sourced by the scripts that talk to a real accessibility bus: skips (status 77, saying why)
# when the bus's services or tools are missing, and otherwise runs the calling script again on a
# private session bus of its own, on which the accessibility bus and its registry start on demand.
#   bus_tools="TOOL..."; . bus_session.sh     (from the calling script, its arguments untouched)
for tool in dbus-run-session ${bus_tools:-}; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ ! -f /usr/share/dbus-1/services/org.a11y.Bus.service ]; then
  echo "skipped: the accessibility bus service is not installed (at-spi2-core)"
  exit 77
fi
if [ -z "${VORN_A11Y_SESSION:-}" ]; then
  VORN_A11Y_SESSION=1 exec dbus-run-session -- sh "$0" "$@"
fi
