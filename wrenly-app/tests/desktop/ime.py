"""The input method a Chinese-writing user runs: fcitx5 on the journey's display, with its pinyin
and Cangjie engines and its candidate window, settings in a folder of its own (nothing read from
the machine's), the method active from its start and letting the window draw the composition (on
the spot). The application finds it as a Linux application does, through XMODIFIERS."""
import os
import subprocess

from session import selection_owned, wait_until

XMODIFIERS = "@im=fcitx"
# classicui draws the candidate window.
ADDONS = "xcb,xim,keyboard,punctuation,pinyinhelper,pinyin,table,classicui"


def missing():
    """Why the method cannot run here, or None."""
    if not os.path.exists("/usr/bin/fcitx5"):
        return "fcitx5 is not installed"
    for engine in ("pinyin", "cangjie"):
        if not os.path.exists(f"/usr/share/fcitx5/inputmethod/{engine}.conf"):
            return f"fcitx5's {engine} engine is not installed (fcitx5-chinese-addons)"
    return None


class Fcitx:
    def __init__(self, work):
        self.home = os.path.join(work, "fcitx")
        self.log = os.path.join(work, "fcitx5.log")
        self.process = None

    def start(self, engine):
        """Runs fcitx5 with `engine` (pinyin, cangjie) beside the plain keyboard, Ctrl+Space
        switching between them, and waits until it owns its XIM selection."""
        conf = os.path.join(self.home, "fcitx5")
        os.makedirs(os.path.join(conf, "conf"), exist_ok=True)
        with open(os.path.join(conf, "profile"), "w") as f:
            f.write(f"[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM={engine}\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    f"[Groups/0/Items/1]\nName={engine}\nLayout=\n\n[GroupOrder]\n0=Default\n")
        with open(os.path.join(conf, "config"), "w") as f:
            f.write("[Hotkey/TriggerKeys]\n0=Control+space\n\n[Behavior]\nActiveByDefault=True\n")
        with open(os.path.join(conf, "conf", "xim.conf"), "w") as f:
            f.write("UseOnTheSpot=True\n")
        # Pinyin keeps its caret at the start of the composition unless told otherwise; at its end,
        # a window drawing its caret where the method's is can be told from one that ignores it.
        with open(os.path.join(conf, "conf", "pinyin.conf"), "w") as f:
            f.write("PreeditCursorPositionAtBeginning=False\n")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home,
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.process = subprocess.Popen(["fcitx5", "--disable=all", f"--enable={ADDONS}"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=open(self.log, "a"),
                                        stderr=subprocess.STDOUT)
        return bool(wait_until(self.listening, 15))

    def log_tail(self):
        with open(self.log, errors="replace") as f:
            return f.read()[-300:]

    def listening(self):
        return selection_owned("@server=fcitx")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
