"""The desktop acceptance suite's runner: one journey on a desktop of its own.
    desktop.py BIN_DIR OUT_DIR JOURNEY [--compositor]
Runs itself again on a private session bus (dbus-run-session), where the accessibility bus starts
on demand, so runs side by side share nothing. Each check of the journey prints one line; a
failing one also prints what the user would have seen: a screenshot's path and the application's
accessibility tree. Checks listed in expected_failures.txt are expected to fail (behaviour another
change brings); one of them passing is a failure too, so the list is emptied as they land.
Exit codes: 0 every check as expected, 1 otherwise, 77 skipped (a tool of the session missing)."""
import importlib.util
import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
# Journeys that type through an input method.
NEEDS_INPUT_METHOD = {"typing_chinese"}
TOOLS = ["Xvfb", "openbox", "xdotool", "xclip", "wmctrl", "xprop", "xwininfo", "xwd", "dbus-run-session"]


def skip_reason(name, compositor):
    for tool in TOOLS + (["xcompmgr"] if compositor else []):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        return "the accessibility bus service is not installed (at-spi2-core)"
    for module in ("pyatspi", "PIL", "gi"):
        if importlib.util.find_spec(module) is None:
            return f"the Python module {module} is not installed"
    if name in NEEDS_INPUT_METHOD:
        sys.path.insert(0, HERE)
        import ime
        return ime.missing()
    return None


def expected_failures():
    listed = set()
    with open(os.path.join(HERE, "expected_failures.txt"), encoding="utf-8") as f:
        for row in f:
            row = row.split("#", 1)[0].strip()
            if row:
                listed.add(row)
    return listed


class Journey:
    """One journey's checks, the desktop it runs on, and what it prints."""

    def __init__(self, name, bin_dir, out_dir, compositor):
        from service import Service
        from session import Desktop

        self.name = name + ("+compositor" if compositor else "")
        self.bin_dir = bin_dir
        self.out_dir = out_dir
        self.work = tempfile.mkdtemp(prefix="wrenly-desktop-")
        self.expected = expected_failures()
        self.desktop = Desktop(self.work, compositor)
        self.service = Service(os.path.join(self.work, "requests.jsonl"))
        self.apps = []
        self.others = []
        self.methods = []
        self.failed = []
        self.passed = 0
        self.shown_failure = False

    # The application and the other one.

    def app(self, *args, home="home/wrenly"):
        from session import App

        app = App(self.bin_dir, os.path.join(self.work, home), self.service.url,
                  os.path.join(self.work, "app.err"))
        self.apps.append(app)
        return app.start(*args)

    def other_app(self, text):
        """The GTK window with one field holding text, all of it selected; returns (process, read)."""
        import subprocess

        out = os.path.join(self.work, f"field-{len(self.others)}.txt")
        p = subprocess.Popen([sys.executable, os.path.join(HERE, "other_app.py"), text, out],
                             stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "gtk.err"), "a"))
        self.others.append(p)

        def read():
            try:
                with open(out, encoding="utf-8") as f:
                    return f.read()
            except OSError:
                return None

        from session import wait_until
        if not wait_until(lambda: read() is not None, 20):
            self.stop_here("the GTK window never showed its field")
        return p, read

    def input_method(self):
        """The user's input method (fcitx5), not yet started."""
        from ime import Fcitx

        method = Fcitx(self.work)
        self.methods.append(method)
        return method

    # Checks.

    def check(self, key, ok, what, detail=""):
        """Records one check: key names it in expected_failures.txt, what says what a user expects."""
        full = f"{self.name.split('+')[0]}.{key}"
        # A line may name the journey's variant too (quick_card+compositor.KEY) for a check that
        # fails in that variant only.
        listed = full in self.expected or f"{self.name}.{key}" in self.expected
        if ok and not listed:
            self.passed += 1
            print(f"ok      {full}: {what}", flush=True)
        elif ok and listed:
            self.failed.append(full)
            print(f"XPASS   {full}: {what} -- passes now: remove it from expected_failures.txt", flush=True)
        elif listed:
            print(f"xfail   {full}: {what}" + (f" ({detail})" if detail else ""), flush=True)
        else:
            self.failed.append(full)
            print(f"FAIL    {full}: {what}" + (f"\n        {detail}" if detail else ""), flush=True)
            if not self.shown_failure:  # the first failure shows the screen; later ones their line
                self.show_user_view(key)
        return ok

    def require(self, key, ok, what, detail=""):
        """A check the rest of the journey stands on: it ends the journey when it fails."""
        if not self.check(key, ok, what, detail):
            from session import ExpectedStop

            full = f"{self.name.split('+')[0]}.{key}"
            if full in self.expected:
                raise ExpectedStop(f"the rest waits for {full}")
            self.stop_here(f"cannot go on after {key}")

    def stop_here(self, why):
        from session import Stop

        raise Stop(why)

    def show_user_view(self, key):
        """Prints the screenshot's path and the accessibility tree of every running application."""
        import reader
        import screen

        os.makedirs(self.out_dir, exist_ok=True)
        try:
            path = screen.save(screen.capture(), os.path.join(self.out_dir, f"{self.name}-{key}.png"))
            print(f"        screenshot: {path}")
        except Exception as e:  # the screen may be gone with the server
            print(f"        no screenshot: {e}")
        for app in self.apps:
            if app.running():
                print(f"        accessibility tree of process {app.pid}:")
                for row in reader.lines(app.pid)[:200]:
                    print(f"          {row}")
        self.shown_failure = True

    def finish(self):
        for app in self.apps:
            app.stop()
        for p in self.others:
            p.terminate()
        for method in self.methods:
            method.stop()
        self.desktop.stop()
        self.service.stop()
        if self.failed:
            shutil.copy(os.path.join(self.work, "app.err"), os.path.join(self.out_dir, f"{self.name}-app.err")) \
                if os.path.exists(os.path.join(self.work, "app.err")) and os.path.isdir(self.out_dir) else None
        shutil.rmtree(self.work, ignore_errors=True)


def main(argv):
    if len(argv) < 3:
        print("usage: desktop.py BIN_DIR OUT_DIR JOURNEY [--compositor]", file=sys.stderr)
        return 2
    bin_dir, out_dir, name = argv[0], argv[1], argv[2]
    compositor = "--compositor" in argv[3:]
    reason = skip_reason(name, compositor)
    if reason:
        print(f"skipped: {reason}")
        return 77
    if not os.environ.get("WRENLY_DESKTOP_BUS"):
        os.environ["WRENLY_DESKTOP_BUS"] = "1"
        # A runtime folder of its own too: the accessibility bus's launcher keeps its socket
        # there, and runs side by side must not meet.
        os.environ["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="wrenly-desktop-runtime-")
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), *argv])

    sys.path.insert(0, HERE)
    import journeys
    from session import ExpectedStop, Stop

    run = getattr(journeys, name.replace("-", "_"), None)
    if run is None:
        print(f"desktop: no journey named {name!r}", file=sys.stderr)
        return 2
    started = time.monotonic()
    journey = Journey(name, bin_dir, out_dir, compositor)
    try:
        journey.desktop.start()
        run(journey)
    except ExpectedStop as stop:
        print(f"xstop   {journey.name}: {stop}")
    except Stop as stop:
        journey.failed.append(f"{name}: stopped")
        print(f"STOP    {journey.name}: {stop}")
        if not journey.shown_failure:
            journey.show_user_view("stopped")
    except Exception:
        journey.failed.append(f"{name}: error")
        print(f"ERROR   {journey.name}:\n{traceback.format_exc()}")
        journey.show_user_view("error")
    finally:
        journey.finish()
        shutil.rmtree(os.environ["XDG_RUNTIME_DIR"], ignore_errors=True)
    unexpected = len(journey.failed)
    print(f"desktop: {journey.name}: {journey.passed} checks passed, {unexpected} unexpected, "
          f"{time.monotonic() - started:.1f} s")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
