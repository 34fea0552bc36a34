"""The journeys: each what a user does on the desktop, judged only by what they and an assistive
client can see. A check's key (journey.key) is what expected_failures.txt lists. Where the user's
first way (a key) fails, the journey goes on the way a user then would (a click), so one missing
behaviour does not hide the rest."""
import json
import os
import re
import time

import reader
import screen
import service
import user
from session import run, wait_until

MIXED = "I very like 呢個城市"
PLAIN = "I very like it"


# The steps journeys share.

def main_window(j, app):
    windows = wait_until(lambda: user.managed("Wrenly"), 15)
    j.require("managed", bool(windows), "the main window is managed by the window manager",
              f"wmctrl -lpG: {run('wmctrl', '-lpG').strip()!r}")
    return windows[0]["id"]


def focus(window):
    user.activate(window)


def on_check_screen(pid, limit=5.0):
    """The check screen shows: its editor, the one text entry of the main window."""
    return reader.find(pid, "text", limit=limit) is not None or \
        reader.find(pid, "entry", limit=0.5) is not None


def editor(pid):
    return reader.find(pid, "text", limit=2) or reader.find(pid, "entry", limit=2)


def press_named(j, pid, label, role_name="push button"):
    node = reader.find(pid, role_name, label)
    j.require(f"button:{label}", node is not None, f"a button named {label!r} shows")
    reader.press(node)
    return node


def click_named(j, pid, label, role_name="push button"):
    """Clicks the middle of the named control where the accessibility tree says it is."""
    node = reader.find(pid, role_name, label)
    j.require(f"button:{label}", node is not None, f"a button named {label!r} shows")
    user.click_centre(reader.extents(node))
    return node


def new_check_by_keyboard(j, app, window):
    focus(window)
    user.key("ctrl+n")
    if not j.check("ctrl_n", on_check_screen(app.pid), "Ctrl+N opens a new check"):
        press_named(j, app.pid, "New check")
        j.require("new_check_button", on_check_screen(app.pid), "the New check button opens a new check")


def submit_by_keyboard(j, app, text_now_shown):
    user.key("ctrl+Return")
    if not j.check("ctrl_enter", text_now_shown(5), "Ctrl+Enter sends the check"):
        press_named(j, app.pid, "Check")


def run_check(j, app, text, labels=("New check", "Check")):
    """A check typed into a new check screen and sent with the Check button (labels: the two
    buttons' names in the language shown)."""
    press_named(j, app.pid, labels[0])
    j.require("check_screen", on_check_screen(app.pid), "the check screen shows")
    focus(main_window(j, app))
    user.type_text(text)
    before = len(j.service.reviews())
    press_named(j, app.pid, labels[1])
    wait_until(lambda: len(j.service.reviews()) > before, 10)


def check_mixed_text(j, app, typed):
    """Sends the check of English and Chinese typed in the editor by keyboard; the service
    translates it and fixes the English."""
    submit_by_keyboard(j, app, lambda limit: reader.shows(app.pid, service.TRANSLATION, limit))
    j.require("result", reader.shows(app.pid, service.TRANSLATION), "the natural version shows")
    sent = j.service.reviews()
    j.check("request", len(sent) == 1 and sent[0].get("text") == typed, "one request carried the text typed",
            json.dumps(sent, ensure_ascii=False))
    j.check("fix", reader.shows(app.pid, "really like"), "the fix shows")


def back_home(j, app, window):
    """Escape, as the Back button's hint says, back to the home screen and its two tabs."""
    focus(window)
    user.key("Escape")
    wait_until(lambda: len(reader.nodes(app.pid, "radio button")) == 2, 5, 0.2)


def stored_checks(app):
    data = app.data("checks.json") or {}
    return data.get("checks", [])


# 1. First start.

def first_start(j):
    j.service.status_ok = False  # the headless picture has no account: neither does the window
    app = j.app()
    window = main_window(j, app)
    j.check("title", user.prop(window, "_NET_WM_NAME") == '"Wrenly"', "the window is titled Wrenly",
            user.prop(window, "_NET_WM_NAME") or "no _NET_WM_NAME")
    wm_class = user.prop(window, "WM_CLASS") or ""
    j.check("class", "wrenly" in wm_class.lower(), "the window has its class", wm_class)
    j.check("pid", user.prop(window, "_NET_WM_PID") == str(app.pid), "_NET_WM_PID names the process",
            f"{user.prop(window, '_NET_WM_PID')} for pid {app.pid}")
    machine = user.prop(window, "WM_CLIENT_MACHINE")
    j.check("client_machine", machine == f'"{os.uname().nodename}"', "WM_CLIENT_MACHINE names this machine",
            str(machine))
    kind = user.prop(window, "_NET_WM_WINDOW_TYPE") or ""
    j.check("window_type", "_NET_WM_WINDOW_TYPE_NORMAL" in kind, "the main window is a normal window", kind)
    j.check("key_names", reader.shows(app.pid, "Alt+Shift+K", 3), "the home page names the shortcut Alt+Shift+K",
            ", ".join(t for t in reader.texts(app.pid) if "K" in t and len(t) < 16))
    icon = run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON")
    j.check("icon", "_NET_WM_ICON" in icon and "=" in icon, "the window has its icon")

    # The home screen as the window shows it and as the headless runner draws it at that size.
    time.sleep(1.5)  # the entrance animations end
    x, y, w, h = user.geometry(window)
    shot = screen.capture().crop((x, y, x + w, y + h))
    snap_path = os.path.join(j.work, "home-snap.png")
    code, err = app.headless("--snap", snap_path, "--size", f"{w}x{h}", "--scale", "1", "--at", "5")
    j.require("snap", code == 0, "the headless runner draws the home screen", err.strip()[-300:])
    from PIL import Image
    differing, largest = screen.difference(shot, Image.open(snap_path))
    # The window and the headless runner draw through the same CPU renderer: the pixels are the
    # same, and any difference is a fault (the suite allows none).
    if differing:
        screen.save(shot, os.path.join(j.out_dir, "first_start-window.png")) if os.path.isdir(j.out_dir) else None
    j.check("home_matches_snap", differing == 0, f"the home screen at {w}x{h} equals its headless snapshot",
            f"{differing} pixels differ, by up to {largest}")


# 2. A check by keyboard.

def check_by_keyboard(j):
    app = j.app()
    window = main_window(j, app)
    new_check_by_keyboard(j, app, window)
    focus(window)
    user.type_text(MIXED)
    shown = wait_until(lambda: reader.text(editor(app.pid)) == MIXED, 5) and MIXED or reader.text(editor(app.pid))
    j.check("typed", shown == MIXED, "English and Chinese typed through XTEST are in the editor", repr(shown))
    check_mixed_text(j, app, MIXED)
    j.check("reason", reader.shows(app.pid, service.FIXES[0][2]), "the fix's reason shows")
    j.check("score", reader.shows(app.pid, lambda v: v.strip() == "93"), "the score shows")

    user.set_clipboard("before")
    focus(window)
    user.key("ctrl+c")
    copied = wait_until(lambda: user.clipboard() == service.TRANSLATION, 3)
    if not j.check("ctrl_c", copied, "Ctrl+C copies the natural version", repr(user.clipboard())):
        press_named(j, app.pid, "Copy")
        j.check("copy_button", wait_until(lambda: user.clipboard() == service.TRANSLATION, 3),
                "the Copy button copies the natural version", repr(user.clipboard()))
    checks = wait_until(lambda: stored_checks(app), 5) or []
    j.check("stored", len(checks) == 1 and checks[0].get("result") == service.TRANSLATION
            and checks[0].get("original") == MIXED, "the check is stored in checks.json",
            json.dumps(checks, ensure_ascii=False)[:300])

    # A teacher chosen by a click explains again in that voice.
    before = len(j.service.reviews())
    click_named(j, app.pid, "Strict teacher", "radio button")
    wait_until(lambda: len(j.service.reviews()) > before, 10)
    sent = j.service.reviews()[before:]
    j.check("voice_click", len(sent) == 1 and sent[0].get("voice") == "strict",
            "clicking Strict teacher asks for that voice", json.dumps(sent, ensure_ascii=False))
    # A rewrite style chosen by a click sends that style.
    before = len(j.service.reviews())
    click_named(j, app.pid, "Formal")
    wait_until(lambda: len(j.service.reviews()) > before, 10)
    sent = j.service.reviews()[before:]
    j.check("style_click", len(sent) == 1 and sent[0].get("style") == "formal",
            "clicking Formal asks for a formal rewrite", json.dumps(sent, ensure_ascii=False))
    j.check("style_result", reader.shows(app.pid, f"{service.TRANSLATION} (formal)"), "the formal rewrite shows")


# 3. Lessons.

def lessons(j):
    app = j.app()
    window = main_window(j, app)
    for _ in range(2):
        run_check(j, app, PLAIN)
        j.require("checked", reader.shows(app.pid, "I really like it."), "the check's answer shows")
        back_home(j, app, window)
    press_named(j, app.pid, "Lessons", "radio button")
    j.check("count", reader.shows(app.pid, lambda v: v.strip() == "2") and reader.shows(app.pid, "TIMES"),
            "the lesson met twice shows its count, 2 times")
    j.check("lesson_fix", reader.shows(app.pid, "really like"), "the lesson shows its fix")
    press_named(j, app.pid, "Got it")
    j.check("retired", reader.find(app.pid, "push button", "Bring back") is not None,
            "Got it retires the lesson (it can be brought back)")
    learned = wait_until(lambda: (app.data("checks.json") or {}).get("learned"), 5)
    j.check("stored", bool(learned), "the retired lesson is stored", json.dumps(app.data("checks.json"))[:300])
    seen = (app.data("checks.json") or {}).get("seen", [])
    j.check("seen_twice", any(s.get("times") == 2 for s in seen), "checks.json counts the lesson twice",
            json.dumps(seen)[:300])


# 4. Settings.

def window_brightness(window):
    x, y, w, h = user.geometry(window)
    image = screen.capture().crop((x, y + 60, x + w, y + h)).convert("L")
    pixels = list(image.getdata())
    return sum(pixels) / len(pixels)


def settings(j):
    app = j.app()
    window = main_window(j, app)
    press_named(j, app.pid, "Settings")
    j.require("open", reader.shows(app.pid, "Keep my checks"), "the settings screen shows")
    click_named(j, app.pid, "中文", "radio button")
    j.check("cantonese", reader.shows(app.pid, "保留我嘅檢查") and reader.shows(app.pid, "外觀"),
            "Cantonese changes the settings' texts")
    english = [t for t in reader.texts(app.pid) if t in ("Keep my checks", "Settings", "Language", "Look")]
    j.check("no_english_left", not english, "no English label is left", ", ".join(english))
    click_named(j, app.pid, "淺色", "radio button")
    time.sleep(1)
    light = window_brightness(window)
    click_named(j, app.pid, "深色", "radio button")
    time.sleep(1)
    dark = window_brightness(window)
    j.check("themes", light > 150 and dark < 80, "the light theme is light and the dark one dark",
            f"mean brightness {light:.0f} light, {dark:.0f} dark")
    keep = reader.find(app.pid, "check box") or reader.find(app.pid, "toggle button") or \
        reader.find(app.pid, "switch")
    j.require("keep_switch", keep is not None, "Keep my checks has a switch")
    reader.press(keep)
    kept = wait_until(lambda: (app.data("settings.json") or {}).get("keep_checks") is False, 5)
    j.check("keep_off_saved", kept, "the switch turns Keep my checks off in settings.json",
            json.dumps(app.data("settings.json")))
    back_home(j, app, window)
    run_check(j, app, PLAIN, ("新檢查", "檢查"))
    j.require("checked", reader.shows(app.pid, "I really like it."), "a check with Keep my checks off answers")
    time.sleep(1)
    written = open(os.path.join(app.home, "checks.json"), encoding="utf-8").read() \
        if os.path.exists(os.path.join(app.home, "checks.json")) else ""
    j.check("nothing_written", PLAIN not in written and "I really like it." not in written,
            "checks.json holds no written text", written[:300])
    app.stop()
    again = j.app()
    j.check("restart_keeps", reader.shows(again.pid, "新檢查"), "after a restart the application still speaks Cantonese")
    j.check("restart_dark", window_brightness(main_window(j, again)) < 80, "after a restart the theme is still dark")


# 5. The Quick card from another application.

def quick_card(j):
    app = j.app()
    main_window(j, app)
    _, read = j.other_app(PLAIN + " slowly")
    other = wait_until(lambda: user.managed("Notes"), 10)
    j.require("other_app", bool(other), "the GTK window is managed")
    focus(other[0]["id"])
    user.set_clipboard("the user's own clipboard")
    time.sleep(0.3)
    user.key("alt+shift+k")
    j.check("progress", reader.shows(app.pid, lambda v: v.startswith(("Checking", "Asking")), 3),
            "the card shows its progress")
    j.require("natural", reader.shows(app.pid, "I really like it slowly."), "the card shows the natural version")
    sent = j.service.reviews()
    j.check("one_request", len(sent) == 1 and sent[0]["text"] == PLAIN + " slowly",
            "one request with the selected text", json.dumps(sent))
    j.check("card_keeps_main_down", user.active_window() != main_window(j, app),
            "the card does not raise the main window")
    shot = screen.capture()
    black_box(j, app, shot)
    user.key("Return")
    replaced = wait_until(lambda: read() == "I really like it slowly.", 5)
    if not j.check("return_replaces", replaced, "Return replaces the field's selection", repr(read())):
        press_named(j, app.pid, "Replace")
        j.check("replace_button", wait_until(lambda: read() == "I really like it slowly.", 5),
                "the Replace button replaces the field's selection", repr(read()))
    j.check("clipboard_back", wait_until(lambda: user.clipboard() == "the user's own clipboard", 5),
            "the user's clipboard comes back", repr(user.clipboard()))

    # Escape closes the card and pastes nothing.
    _, read2 = j.other_app(PLAIN)
    notes = wait_until(lambda: [w for w in user.managed("Notes") if w["id"] != other[0]["id"]], 10)
    focus(notes[0]["id"])
    user.key("alt+shift+k")
    j.require("natural_again", reader.shows(app.pid, "I really like it."), "the card shows the natural version")
    user.key("Escape")
    closed = wait_until(lambda: not reader.nodes(app.pid, "push button", "Replace"), 3)
    j.check("escape_closes", closed, "Escape closes the card")
    time.sleep(0.5)
    j.check("escape_pastes_nothing", read2() == PLAIN, "Escape pastes nothing", repr(read2()))

    # The open chord opens the check in the main window.
    if closed:
        focus(notes[0]["id"])
        user.key("alt+shift+k")
        reader.shows(app.pid, "I really like it.")
    user.key("ctrl+o")
    j.check("open_chord", reader.shows(app.pid, "Today", 3) and reader.find(app.pid, "push button", "Edit", 1),
            "Ctrl+O opens the check in the main window")


def black_box(j, app, shot):
    """No black area around the card: the card's window shows only the card (and its shadow)."""
    windows = [w for w in user.windows_of(None) if w["title"] == "Wrenly Quick"] or \
        [dict(id=i) for i in run("xdotool", "search", "--onlyvisible", "--name", "^Wrenly Quick$").split()]
    if not windows:
        j.check("no_black_area", False, "the card's window is found on the screen")
        return
    box = user.geometry(int(windows[0]["id"]))
    if box is None:
        j.check("no_black_area", False, "the card's window has a place on the screen")
        return
    x, y, w, h = box
    # The strip below the card's own content, where a square window would show black.
    bottom = (x + 20, y + h - 40, x + w - 20, y + h - 5)
    share = screen.dark_fraction(shot, bottom)
    j.check("no_black_area", share < 0.5, "no black area around the card",
            f"{share:.0%} of the strip under the card's window {box} is black")


def quick_card_composited(j):
    quick_card(j)


# 6. The service failing.

TROUBLES = [
    ("refuseme", "This copy of Wrenly isn't allowed to use the service yet."),
    ("ratelimit", "You're checking very fast. Wait a minute and try again."),
    ("unreachable", "Couldn't reach Wrenly. Check your internet connection."),
    ("malformed", "Something went wrong. Try again."),
]


def service_failing(j):
    app = j.app()
    window = main_window(j, app)
    for word, trouble in TROUBLES:
        run_check(j, app, f"I very like it {word}")
        j.check(f"{word}_text", reader.shows(app.pid, trouble, 10), f"{word}: the trouble text shows",
                trouble)
        j.check(f"{word}_not_stored", not stored_checks(app), f"{word}: nothing stored",
                json.dumps(stored_checks(app))[:200])
        back_home(j, app, window)
    run_check(j, app, PLAIN)
    j.check("still_usable", reader.shows(app.pid, "I really like it."), "a check after the failures answers")


# 7. The menu on the session bus.

def menu_on_bus(j):
    import menu

    app = j.app()
    main_window(j, app)
    exported = wait_until(lambda: menu.of_process(app.pid), 10)
    j.require("exported", exported is not None, "the menu is on the session bus")
    items = menu.items(exported)
    j.check("labels", "New Check" in items and "Settings…" in items, "New Check and Settings… are offered",
            ", ".join(items))
    menu.click(exported, items["New Check"])
    j.check("new_check", on_check_screen(app.pid), "the menu's New Check opens a new check")
    menu.click(exported, items["Settings…"])
    j.check("settings", reader.shows(app.pid, "Keep my checks"), "the menu's Settings… opens the settings")
    shortcut = menu.shortcut(exported, items["New Check"])
    j.check("control_key", shortcut == [["Control", "n"]], "New Check's key is Control+N", str(shortcut))


# 8. Accessibility.

def accessibility(j):
    app = j.app()
    window = main_window(j, app)
    unnamed = [reader.line(0, n) for n in reader.nodes(app.pid, "push button") if not reader.name(n)]
    j.check("names", not unnamed, "every button has a name", "; ".join(unnamed))
    press_named(j, app.pid, "New check")
    j.require("do_action", on_check_screen(app.pid), "doAction on New check opens the check screen")
    focus(window)
    user.type_text(PLAIN)
    j.check("editor_text", wait_until(lambda: reader.text(editor(app.pid)) == PLAIN, 5),
            "the editor's text reads through the Text interface", repr(reader.text(editor(app.pid))))
    user.wm_move_resize(window, 200, 150, 1000, 700)
    wait_until(lambda: user.geometry(window)[2:] == (1000, 700), 5)
    time.sleep(1)
    real = user.geometry(window)
    frame = wait_until(lambda: [n for n in reader.nodes(app.pid, "frame") if reader.name(n) == "Wrenly"], 5)
    where = reader.extents(frame[0]) if frame else None
    j.check("frame_size", where is not None and where[2:] == real[2:], "the frame's size follows the window",
            f"frame {where}, window {real}")
    j.check("extents_after_move", where == real, "the frame's extents are the window's place on the screen",
            f"frame {where}, window {real}")
    apps = reader.applications(app.pid)
    j.check("one_application", len(apps) == 1, "one application on the bus for the process",
            ", ".join(reader.name(a) for a in apps))


# 9. The window manager resizes, moves and closes the window.

def window_manager(j):
    app = j.app()
    window = main_window(j, app)
    run_check(j, app, PLAIN)
    j.require("checked", reader.shows(app.pid, "I really like it."), "a check answers")
    for w, h in ((900, 600), (1200, 900)):
        user.wm_move_resize(window, 100, 80, w, h)
        wait_until(lambda: user.geometry(window)[2:] == (w, h), 5)
        time.sleep(0.8)
        x, y, _, _ = user.geometry(window)

        def copy_box():
            copy = reader.find(app.pid, "push button", "Copy", 3)
            return reader.extents(copy) if copy else None

        def inside(box):
            return box is not None and box[2] > 0 and box[0] - x + box[2] <= w and box[1] - y + box[3] <= h

        box = wait_until(lambda: (lambda b: b if inside(b) else None)(copy_box()), 3) or copy_box()
        inside = inside(box)
        j.check(f"layout_{w}x{h}", inside, f"at {w}x{h} the Copy button lies inside the window",
                f"Copy at {box}, window at {(x, y, w, h)}")
        j.check(f"positions_{w}x{h}", box is not None and x <= box[0] and y <= box[1],
                f"at {w}x{h} the Copy button is placed in screen coordinates", f"Copy at {box}, window at {(x, y)}")
    # Closing hides the window and keeps the process, for the global shortcut and the card to
    # bring it back; the session's end (SIGTERM) then ends it cleanly.
    user.wm_close(window)
    j.check("close_hides", wait_until(lambda: not user.managed("Wrenly"), 5) and app.running(),
            "closing the window hides it and keeps the process", run("wmctrl", "-lp"))
    app.process.terminate()
    code = app.wait_exit(10)
    j.check("ends", code is not None, "the session's end (SIGTERM) stops the process", f"exit code {code}")
    checks = stored_checks(app)
    j.check("nothing_lost", len(checks) == 1 and checks[0].get("original") == PLAIN, "the check is kept",
            json.dumps(checks)[:200])


# 10. A long session: rounds of use (a check, scrolling, the card), each followed by a pause in
# which the user reads.

REST_SECONDS = 8

def long_session(j):
    seconds = float(os.environ.get("WRENLY_DESKTOP_LONG_SECONDS", "600"))
    app = j.app()
    window = main_window(j, app)
    j.other_app(PLAIN)
    notes = wait_until(lambda: user.managed("Notes"), 10)
    j.require("other_app", bool(notes), "the GTK window is managed")
    samples, rests = [], []
    started = time.monotonic()
    rounds = 0
    while time.monotonic() - started < seconds or rounds < 2:
        rounds += 1
        focus(window)
        run_check(j, app, f"I very like it, round {rounds}")
        if not reader.shows(app.pid, f"I really like it, round {rounds}.", 10):
            j.check("round_answers", False, f"round {rounds}'s check answers")
            break
        back_home(j, app, window)
        x, y, w, h = user.geometry(window)
        user.move(x + w / 2, y + h / 2)
        user.wheel(6)
        user.wheel(-6)
        focus(notes[0]["id"])
        user.key("ctrl+a")  # the field's text selected again (the last round's paste left none)
        user.key("alt+shift+k")
        reader.shows(app.pid, "I really like it.", 10)
        close = reader.find(app.pid, "push button", "Replace", 2)
        if close:
            reader.press(close)
        # Then the user reads for a while, and the process rests.
        time.sleep(2)
        before = cpu_ticks(app.pid)
        time.sleep(REST_SECONDS)
        rests.append((cpu_ticks(app.pid) - before) / os.sysconf("SC_CLK_TCK") / REST_SECONDS)
        samples.append(memory_kib(app.pid))
    j.check("rounds", rounds >= 2, f"{rounds} rounds of checks, scrolling and the card in {seconds:.0f} s")
    # Memory flat: after the first quarter (caches filled), the resident size grows by less than
    # a tenth and 24 MiB.
    warm = samples[max(1, len(samples) // 4)] if len(samples) > 1 else samples[0]
    last = max(samples[-3:])
    j.check("memory_flat", last - warm < max(24 * 1024, warm // 10),
            "the resident memory stays flat", f"{warm} KiB after warming, {last} KiB at the end; {samples}")
    # CPU near zero at rest: in the pauses between rounds, under 2% of one core.
    resting = sorted(rests)[len(rests) // 2]
    j.check("cpu_at_rest", resting < 0.02 and rests[-1] < 0.02, "the process rests at under 2% of a core",
            f"median {resting:.1%}, last {rests[-1]:.1%} of a core in {len(rests)} pauses of {REST_SECONDS} s")


def memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


# 11. Typing Chinese through an input method: fcitx5's pinyin, Chinese mixed with English checked
# end to end, then Cangjie after the method restarts while the application runs.

def editor_text(app):
    return reader.text(editor(app.pid))


def engine_composes(app, letter):
    """Waits until the method's engine composes: until its dictionary is loaded a letter is typed
    as itself or taken without a composition. Escape cancels each try."""
    def probe():
        user.key(letter, delay=0.05)
        shown = wait_until(lambda: editor_text(app), 0.5)
        user.key("Escape", delay=0.05)
        if not shown:
            return False
        if wait_until(lambda: editor_text(app) == "", 1):
            return True
        user.key("BackSpace", delay=0.05)  # typed as itself
        return False
    return wait_until(probe, 15, 0.2)


def method_windows():
    """Where the input method's own windows (its candidate window) show on the screen."""
    found = []
    for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", run("xwininfo", "-root", "-children"), re.M):
        if "fcitx" in (user.prop(wid, "WM_CLASS") or "").lower():
            box = user.geometry(wid)
            if box and box[2] > 1 and "IsViewable" in run("xwininfo", "-id", wid):
                found.append(box)
    return found


def typing_chinese(j):
    import ime

    method = j.input_method()
    j.require("method", method.start("pinyin"), "fcitx5 with pinyin takes the display's input method",
              method.log_tail())
    os.environ["XMODIFIERS"] = ime.XMODIFIERS
    app = j.app()
    window = main_window(j, app)
    new_check_by_keyboard(j, app, window)
    focus(window)
    j.require("engine_ready", engine_composes(app, "n"), "pinyin composes a letter typed into the editor")

    # The composition shows in the editor as it is typed, the caret at the method's caret (its
    # end) and the candidate window below it.
    user.key("n", "i", "h", "a", "o", delay=0.05)
    # Pinyin shows the syllables it has read: "ni hao".
    marked = wait_until(lambda: (editor_text(app) or "").replace(" ", "") == "nihao", 3) and editor_text(app)
    j.check("marked", bool(marked), "the editor shows the composition while it is typed", repr(editor_text(app)))
    caret = reader.caret(editor(app.pid))
    j.check("caret_at_method_caret", bool(marked) and caret == len(marked),
            "the caret stands at the end of the composition, where the method's caret is",
            f"caret at {caret} in {marked!r}")
    last = reader.character_extents(editor(app.pid), len(marked) - 1) if marked else None
    if last:
        caret_x, caret_bottom = last[0] + last[2], last[1] + last[3]
        shown = wait_until(method_windows, 3) or []
        j.check("candidates_at_caret",
                any(abs(x - caret_x) <= 6 and 0 <= y - caret_bottom <= 40 for x, y, _, _ in shown),
                "the candidate window sits below the caret",
                f"caret at {caret_x},{caret_bottom}; the method's windows {shown}")
    user.key("Escape")
    j.check("escape_cancels", wait_until(lambda: editor_text(app) == "", 3),
            "Escape cancels the composition and types nothing", repr(editor_text(app)))
    user.key("n", "i", "h", "a", "o", delay=0.05)
    user.key("space")
    j.check("pinyin", wait_until(lambda: editor_text(app) == "你好", 3), "nihao and Space type 你好",
            repr(editor_text(app)))

    # English with the method off (Ctrl+Space), Chinese with it on, and a check of the two.
    user.key("ctrl+a", "BackSpace", "ctrl+space")
    user.type_text("I very like ")
    user.key("ctrl+space")
    user.key("n", "i", "h", "a", "o", delay=0.05)
    user.key("space")
    mixed = "I very like 你好"
    j.check("mixed", wait_until(lambda: editor_text(app) == mixed, 3), "English and pinyin typed together",
            repr(editor_text(app)))
    check_mixed_text(j, app, mixed)

    # The method restarts with Cangjie while the application runs: the editor joins it again.
    method.stop()
    j.require("cangjie_method", method.start("cangjie"), "fcitx5 starts again with Cangjie", method.log_tail())
    new_check_by_keyboard(j, app, window)
    focus(window)
    j.require("rejoined", engine_composes(app, "o"), "the editor composes through the restarted method")
    user.key("o", "n", "f", delay=0.05)
    user.key("space")
    j.check("cangjie", wait_until(lambda: editor_text(app) == "你", 3), "onf and Space type 你 in Cangjie",
            repr(editor_text(app)))

