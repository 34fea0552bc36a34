"""The application's menu as a desktop's global menu reads it: the com.canonical.dbusmenu object the
process exports on the session bus, its layout, and items clicked through Event."""
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MENU_PATH = "/MenuBar"
MENU_INTERFACE = "com.canonical.dbusmenu"


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(dest, path, interface, method, args, reply):
    return _bus().call_sync(dest, path, interface, method, args, GLib.VariantType(reply),
                            Gio.DBusCallFlags.NONE, 5000, None).unpack()


def of_process(pid):
    """The bus name of the process that serves a menu at MENU_PATH, or None."""
    names = _call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", None,
                  "(as)")[0]
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            owner = _call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
            if owner == pid:
                layout(name)
                return name
        except GLib.Error:
            continue
    return None


def layout(name):
    return _call(name, MENU_PATH, MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                 "(u(ia{sv}av))")[1]


def _walk(node):
    item_id, props, children = node
    yield item_id, props
    for child in children:
        yield from _walk(child)


def items(name):
    """{label: id} of every item of the menu, mnemonic marks removed."""
    return {props["label"].replace("_", ""): item_id for item_id, props in _walk(layout(name)) if "label" in props}


def shortcut(name, item_id):
    for found, props in _walk(layout(name)):
        if found == item_id:
            return props.get("shortcut")
    return None


def click(name, item_id):
    _call(name, MENU_PATH, MENU_INTERFACE, "Event",
          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), "()")
