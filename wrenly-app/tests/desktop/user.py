"""Input only as a user makes it (XTEST through xdotool), the selections through xclip, and what the
window manager sees of the windows (wmctrl, xprop, xdotool)."""
import re
import subprocess
import time

from session import run


def key(*chords, delay=0.15):
    """Presses each chord (xdotool names: ctrl+n, Return, alt+shift+k) on the focused window."""
    for chord in chords:
        subprocess.run(["xdotool", "key", "--clearmodifiers", chord], timeout=20, check=True)
        time.sleep(delay)


def type_text(text):
    # A character the keyboard map lacks is typed by binding it to a spare key for the one press
    # and unbinding it after: the window reads the map when it hears of the change, so the
    # unbinding must wait until it has. ASCII runs go at typing speed, the rest one at a time.
    for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]", text):
        delay = "30" if run[0].isascii() else "250"
        subprocess.run(["xdotool", "type", "--delay", delay, run], timeout=60, check=True)
    time.sleep(0.2)


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", str(button)], timeout=20,
                   check=True)
    time.sleep(0.2)


def click_centre(box):
    x, y, w, h = box
    click(x + w / 2, y + h / 2)


def move(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y))], timeout=20, check=True)


def wheel(notches):
    """Scrolls down (positive) or up by notches of the wheel."""
    button = "5" if notches > 0 else "4"
    for _ in range(abs(notches)):
        subprocess.run(["xdotool", "click", button], timeout=20, check=True)
        time.sleep(0.03)


def set_clipboard(text, selection="clipboard"):
    # xclip stays to serve the selection until another client owns it.
    p = subprocess.Popen(["xclip", "-selection", selection, "-in"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.communicate(text.encode("utf-8"), timeout=10)


def clipboard(selection="clipboard"):
    try:
        done = subprocess.run(["xclip", "-selection", selection, "-out"], capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


# What the window manager sees.

def windows_of(pid):
    """The managed windows (wmctrl -lpG) of a process: dicts of id, pid, x, y, w, h, title."""
    found = []
    for row in run("wmctrl", "-lpG").splitlines():
        parts = row.split(None, 8)
        if len(parts) < 8:
            continue
        wid, _, wpid, x, y, w, h = parts[:7]
        title = parts[8] if len(parts) > 8 else ""
        if pid is None or int(wpid) == pid:
            found.append(dict(id=int(wid, 16), pid=int(wpid), x=int(x), y=int(y), w=int(w), h=int(h), title=title))
    return found


def managed(title):
    """The managed windows with this title, whatever their _NET_WM_PID says."""
    return [w for w in windows_of(None) if w["title"] == title]


def prop(window, name):
    """A window property's value as xprop prints it, or None when it is not set."""
    out = run("xprop", "-id", str(window), name).strip()
    if not out or "not found" in out or "no such atom" in out:
        return None
    return out.split("=", 1)[1].strip() if "=" in out else out


def geometry(window):
    """The window's (x, y, width, height) in root coordinates, as xwininfo reports it (its absolute
    corner: wmctrl and xdotool add the frame's offset once more under a reparenting manager)."""
    out = run("xwininfo", "-id", str(window))
    values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)$", out, re.M))
    if len(values) < 4:
        return None
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def active_window():
    out = run("xdotool", "getactivewindow").strip()
    return int(out) if out.isdigit() else None


def activate(window):
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], timeout=20, capture_output=True)
    time.sleep(0.3)


def wm_move_resize(window, x, y, w, h):
    """Asks the window manager (EWMH, as a pager does) to place the window."""
    subprocess.run(["wmctrl", "-i", "-r", hex(window), "-e", f"0,{x},{y},{w},{h}"], timeout=20, check=True)


def wm_close(window):
    """Closes the window as its title bar's close button does (WM_DELETE_WINDOW through the manager)."""
    subprocess.run(["wmctrl", "-i", "-c", hex(window)], timeout=20, check=True)

