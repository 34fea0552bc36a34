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
# The private bus can start the accessibility bus and nothing else: a service the machine has
# installed besides (a desktop portal, which a GTK helper of its own then joins to the
# accessibility bus) would otherwise start when the application asks for it.
if [ -z "${VORN_A11Y_SESSION:-}" ]; then
  bus_dir=$(mktemp -d)
  mkdir "$bus_dir/services"
  ln -s /usr/share/dbus-1/services/org.a11y.Bus.service "$bus_dir/services/"
  cat >"$bus_dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus_dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  VORN_A11Y_SESSION=1 dbus-run-session --config-file="$bus_dir/session.conf" -- sh "$0" "$@"
  status=$?
  rm -rf "$bus_dir"
  exit $status
fi
