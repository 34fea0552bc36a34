"""The other application: a plain GTK 3 window with one text field holding TEXT, all of it selected
once the window shows (so it is the PRIMARY selection). The field's text is written to OUT after
every change, for the journey to read what the user would see in it.
    other_app.py TEXT OUT"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

text, out = sys.argv[1], sys.argv[2]


def save(entry):
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(entry.get_text())
    os.replace(out + ".part", out)


window = Gtk.Window(title="Notes")
window.set_default_size(420, 120)
window.move(60, 60)
entry = Gtk.Entry()
entry.set_text(text)
entry.connect("changed", save)
window.add(entry)
window.connect("destroy", Gtk.main_quit)


def select_all(*_):
    entry.grab_focus()
    entry.select_region(0, -1)
    save(entry)
    return False


window.connect("map-event", lambda *a: GLib.timeout_add(100, select_all))
window.show_all()
Gtk.main()
