"""The desktop a user sits at: a virtual X server, the openbox window manager, optionally a
compositing manager, and the application started bare as a user starts it. The session and
accessibility buses come from dbus-run-session around the whole run (desktop.py)."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import screen


class Stop(Exception):
    """A journey cannot go on: what the user would have been stuck at."""


class ExpectedStop(Stop):
    """The journey ends at a check expected to fail (expected_failures.txt)."""


def wait_until(done, limit=20.0, step=0.1):
    """Polls done() until it gives something true, for at most limit seconds; returns its last answer."""
    until = time.monotonic() + limit
    while True:
        answer = done()
        if answer or time.monotonic() > until:
            return answer
        time.sleep(step)


def run(*args, **kw):
    """A command's standard output, or '' when it failed."""
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=20, **kw).stdout
    except (subprocess.SubprocessError, OSError):
        return ""


class Desktop:
    def __init__(self, work, compositor=False):
        self.work = work
        self.compositor = compositor
        self.children = []
        self.display = None

    def start(self):
        number_file = os.path.join(self.work, "display")
        # Under a compositing manager the screen is read from the server's screen file, which holds
        # the manager's blend (screen.py); without one the root window reads the same pixels, and
        # without the pointer drawn over them, as a screenshot tool takes them.
        framebuffer = ["-fbdir", self.work] if self.compositor else []
        with open(number_file, "w") as out:
            self._spawn(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]
                        + framebuffer, pass_fds=(out.fileno(),))
        number = wait_until(lambda: open(number_file).read().strip(), 10)
        if not number:
            raise Stop("the virtual X server never started")
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display
        if framebuffer:
            os.environ[screen.FRAMEBUFFER] = os.path.join(self.work, "Xvfb_screen0")
        else:
            os.environ.pop(screen.FRAMEBUFFER, None)
        # A window manager of its own configuration: no session manager, nothing from the user.
        # One that ends at its start (the server still busy with its own) is started again.
        for _ in range(3):
            wm = self._spawn(["openbox", "--sm-disable", "--config-file", self._openbox_config()])
            wait_until(lambda: self._wm_running() or wm.poll() is not None, 30)
            if wm.poll() is None:
                break
        if not self._wm_running():
            log = open(os.path.join(self.work, "openbox.log")).read().strip()
            raise Stop(f"openbox never took the screen: {log[-300:]}")
        if self.compositor:
            self._spawn(["xcompmgr", "-n"])
            if not wait_until(self._cm_owned, 10):
                raise Stop("xcompmgr never took the screen")

    def _cm_owned(self):
        # A compositing manager owns the _NET_WM_CM_S0 selection.
        return selection_owned("_NET_WM_CM_S0")

    def _wm_running(self):
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

    def _openbox_config(self):
        path = os.path.join(self.work, "openbox.xml")
        with open(path, "w") as f:
            f.write(_OPENBOX_RC)
        return path

    def _spawn(self, argv, **kw):
        log = open(os.path.join(self.work, os.path.basename(argv[0]) + ".log"), "w")
        child = subprocess.Popen(argv, stdout=log, stderr=log, stdin=subprocess.DEVNULL, **kw)
        self.children.append(child)
        return child

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


class App:
    """wrenly-app as a user starts it: no options, its own data folder, the loopback service."""

    def __init__(self, bin_dir, home, server_url, err_path):
        self.bin_dir = bin_dir
        self.home = home
        self.server_url = server_url
        self.err_path = err_path
        self.process = None
        self.ready = None

    def env(self):
        # Nothing of the developer's own environment reaches the application but the accessibility
        # log (VORN_A11Y_LOG=1 puts every tree update into the run's app.err).
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("WRENLY_", "LANG", "LC_", "VORN_")) or k == "VORN_A11Y_LOG" and k.lower() not in _PROXIES}
        env.update(HOME=os.path.dirname(self.home), WRENLY_HOME=self.home, WRENLY_SERVER=self.server_url,
                   LANG="C.UTF-8", TZ="UTC")
        if "ASAN_OPTIONS" in env:
            # The sanitizer keeps 256 MiB of freed memory aside by default, which would read as
            # growth in the long session: a small quarantine still catches a use after free.
            env["ASAN_OPTIONS"] += ":quarantine_size_mb=16"
        return env

    def start(self, *args):
        os.makedirs(self.home, exist_ok=True)
        self.ready = tempfile.mkdtemp(prefix="ready-", dir=os.path.dirname(self.home))
        env = self.env()
        env["VORN_READY_DIR"] = self.ready
        err = open(self.err_path, "a")
        self.process = subprocess.Popen([os.path.join(self.bin_dir, "wrenly-app"), *args], env=env,
                                        stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)
        if not wait_until(lambda: os.listdir(self.ready) or self.process.poll() is not None, 60):
            raise Stop("the application drew no first frame within 60 s")
        if self.process.poll() is not None:
            raise Stop(f"the application ended at its start with exit code {self.process.returncode}")
        return self

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, limit=20):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            if self.wait_exit(10) is None:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.ready, ignore_errors=True)

    def headless(self, *args):
        """The headless runner of the same program on the same data: (exit code, standard error)."""
        done = subprocess.run([os.path.join(self.bin_dir, "wrenly-app"), *args], env=self.env(),
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stderr

    def data(self, name):
        """A file of the data folder as JSON, or None when it is missing."""
        path = os.path.join(self.home, name)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def errors(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()


_PROXIES = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}

# Whether a selection (named by argv[1]) has an owner on the display.
_SELECTION_OWNER = """
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
print('owned' if d and x.XGetSelectionOwner(d, x.XInternAtom(d, sys.argv[1].encode(), 0)) else 'free')
"""


def selection_owned(name):
    return run("python3", "-c", _SELECTION_OWNER, name).strip() == "owned"


# Openbox with its stock behaviour (click to focus, focus new windows, decorations) and nothing
# read from the machine's own configuration.
_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
</openbox_config>
"""
