// A window typed into through a real input method: fcitx5 with its pinyin and Cangjie engines,
// joined over XIM as XMODIFIERS names it, and joined again when it starts anew. Skips where
// fcitx5 or an engine is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <initializer_list>
#include <thread>

#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::x11_xim_test {
namespace {

namespace fs = std::filesystem;
namespace shell = sys::window_shell;
using shell::x11::Shell;
using shell::x11::Typist;
using Kind = shell::WindowEvent::Kind;
using Step = shell::WindowEvent::ImeStep;

// fcitx5 on `display` with input method `im` active from the start, its settings in a folder of its own;
// stopped with the test. `on_the_spot`: it lets the window draw the composition (fcitx5 draws it
// at the caret itself unless told so).
class Fcitx {
 public:
  Fcitx(const std::string& display, const std::string& im, bool on_the_spot) {
    home_ = fs::temp_directory_path() / ("vorn-fcitx-" + std::to_string(getpid()));
    fs::create_directories(home_ / "fcitx5" / "conf");
    // A runtime folder of its own too: the desktop suite runs its own fcitx5 beside these tests,
    // and the two would otherwise share the user's default one.
    fs::create_directories(home_ / "runtime");
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(home_ / "fcitx5" / "profile") << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" << im
                                                << "\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                                   "[Groups/0/Items/1]\nName=" << im << "\nLayout=\n\n[GroupOrder]\n0=Default\n";
    std::ofstream(home_ / "fcitx5" / "config") << "[Behavior]\nActiveByDefault=True\n";
    std::ofstream(home_ / "fcitx5" / "conf" / "xim.conf") << (on_the_spot ? "UseOnTheSpot=True\n" : "UseOnTheSpot=False\n");
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      // Its log (and the trace it prints when stopped) stays out of the test's output.
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("fcitx5", "fcitx5", "--disable=all", "--enable=xcb,xim,keyboard,punctuation,pinyinhelper,pinyin,table", nullptr);
      _exit(127);
    }
  }
  ~Fcitx() {
    stop(SIGTERM);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  // SIGKILL ends it as a crash does: its name stays listed with the server, owned by nobody.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path home_;
  pid_t pid_ = -1;
};

// Waits (at most ten seconds) until fcitx5 owns its XIM selection on `display`. A method
// stopped a moment ago leaves its name listed with the server, and a client that looked then
// would wait for a change to that list that never comes.
bool fcitx_listening(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const char name[] = "@server=fcitx";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  bool owned = false;
  const auto deadline = shell::Clock::now() + std::chrono::seconds(10);
  while (atom && !owned && shell::Clock::now() < deadline) {
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    owned = r && r->owner != XCB_NONE;
    std::free(r);
    if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::free(atom);
  xcb_disconnect(c);
  return owned;
}

bool have_engines() {
  return fs::exists("/usr/bin/fcitx5") && fs::exists("/usr/share/fcitx5/addon/pinyin.conf") &&
         fs::exists("/usr/share/fcitx5/inputmethod/cangjie.conf");
}

// Why a test against fcitx5 cannot run here, or none; `display` is then the X server it uses.
std::optional<std::string> cannot_run(std::optional<vorn::test::OwnServer>& own, std::string& display) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) return "the X11 tests run under their own label (ctest -L x11)";
  if (!have_engines()) return "fcitx5 with its pinyin and Cangjie engines is not installed";
  display = vorn::test::choose_display(own);
  if (display.empty()) return "no X server: DISPLAY is not set and Xvfb is not installed";
  return std::nullopt;
}

// Types `codes` and pumps until the method commits (or ten seconds pass).
struct Typed {
  std::optional<std::string> committed;
  bool composed = false;       // the window was given a composition to show
  bool cleared = false;        // and then told it ended
  bool typed_plainly = false;  // a key that types text reached the window
};
Typed type(Shell& s, Typist& typist, std::initializer_list<const char*> codes, std::chrono::milliseconds wait) {
  for (const char* code : codes) {
    typist.key(code, true);
    typist.key(code, false);
    typist.sync();
  }
  Typed out;
  const auto deadline = shell::Clock::now() + wait;
  std::vector<shell::ShellEvent> seen;
  while (!out.committed && shell::Clock::now() < deadline) {
    seen.clear();
    s.pump(seen, std::min(deadline, shell::Clock::now() + std::chrono::milliseconds(100)));
    for (const shell::ShellEvent& e : seen) {
      if (e.event.kind == Kind::KeyboardInput && e.event.pressed && !e.event.text.empty()) out.typed_plainly = true;
      if (e.event.kind != Kind::Ime) continue;
      if (e.event.ime == Step::Preedit) (e.event.text.empty() ? out.cleared : out.composed) = true;
      if (e.event.ime == Step::Commit) out.committed = e.event.text;
    }
  }
  return out;
}

// A window that takes composition, in a shell opened as XMODIFIERS names fcitx, focused, with
// the typist that types into it.
struct Composing {
  std::unique_ptr<Shell> shell;
  shell::WindowId window;
  Typist typist;
};
std::expected<Composing, std::string> open_composing(const std::string& display) {
  // A server resets when its last client leaves and refuses connections meanwhile.
  setenv("XMODIFIERS", "@im=fcitx", 1);
  auto opened = Shell::open(display.c_str());
  for (int i = 0; i < 40 && !opened; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened = Shell::open(display.c_str());
  }
  unsetenv("XMODIFIERS");
  if (!opened) return std::unexpected(opened.error());
  auto id = (*opened)->create_window({.title = "compose", .physical_inner_size = std::array<uint32_t, 2>{200, 100}});
  if (!id) return std::unexpected(std::string("no window"));
  auto typist = Typist::open(display.c_str());
  if (!typist) return std::unexpected(typist.error());
  typist->focus(static_cast<uint32_t>(id->value), true);
  typist->sync();
  (*opened)->ime_request(*id, "allowed true");
  (*opened)->ime_request(*id, "area 10 20 1 16");
  return Composing{std::move(*opened), *id, std::move(*typist)};
}

// Pumps until the method has (or, `ready` false, no longer has) the window's input.
bool joined(Shell& s, shell::WindowId id, shell::Instant deadline, bool ready = true) {
  std::vector<shell::ShellEvent> seen;
  while (s.input_method_ready(id) != ready && shell::Clock::now() < deadline) {
    s.pump(seen, shell::Clock::now() + std::chrono::milliseconds(50));
  }
  return s.input_method_ready(id) == ready;
}

TEST(X11Xim, PinyinAndCangjieComposeAndCommitChinese) {
  std::optional<vorn::test::OwnServer> own;
  std::string display;
  if (const std::optional<std::string> why = cannot_run(own, display)) GTEST_SKIP() << *why;
  struct Case {
    const char* im;
    bool on_the_spot;
    const char* probe;  // a key that starts a composition
    std::initializer_list<const char*> keys;
    const char* committed;
  };
  const Case cases[] = {
      {"pinyin", true, "KeyN", {"KeyN", "KeyI", "KeyH", "KeyA", "KeyO", "Space"}, "你好"},
      {"pinyin", false, "KeyN", {"KeyN", "KeyI", "KeyH", "KeyA", "KeyO", "Space"}, "你好"},
      {"cangjie", true, "KeyO", {"KeyO", "KeyN", "KeyF", "Space"}, "你"},  // 人弓火
  };
  for (const Case& c : cases) {
    const bool on_the_spot = c.on_the_spot;
    SCOPED_TRACE(std::string(c.im) + (on_the_spot ? ", on the spot" : ", over the spot"));
    Fcitx fcitx(display, c.im, on_the_spot);
    ASSERT_TRUE(fcitx_listening(display)) << "fcitx5 did not start";
    auto opened = open_composing(display);
    ASSERT_TRUE(opened) << opened.error();
    Shell& s = *opened->shell;
    const shell::WindowId id = opened->window;
    Typist* typist = &opened->typist;
    // A second or two when the machine is idle; a loaded CI machine running the desktop suite
    // beside this test has taken more than ten.
    const auto deadline = shell::Clock::now() + std::chrono::seconds(30);
    ASSERT_TRUE(joined(s, id, deadline)) << "fcitx5 did not take the window's input";
    // The engine loads its dictionary after the method answers: until then a letter comes back
    // or is taken without composing. Escape cancels each try's composition: nothing is typed,
    // and the window's marked text goes.
    Typed probe, escape;
    do {
      probe = type(s, *typist, {c.probe}, std::chrono::milliseconds(200));
      escape = type(s, *typist, {"Escape"}, std::chrono::milliseconds(200));
    } while ((probe.typed_plainly || (on_the_spot && !probe.composed)) && shell::Clock::now() < deadline);
    ASSERT_FALSE(probe.typed_plainly) << "the engine never took a letter";
    EXPECT_EQ(probe.composed, on_the_spot);
    EXPECT_EQ(escape.cleared, on_the_spot);
    EXPECT_FALSE(escape.committed || escape.typed_plainly);

    const Typed typed = type(s, *typist, c.keys, std::chrono::seconds(5));
    EXPECT_EQ(typed.committed, c.committed);
    EXPECT_EQ(typed.composed, on_the_spot) << "only an on-the-spot method leaves the composition to the window";
    EXPECT_FALSE(typed.typed_plainly) << "the method took the letters";

    // Without composition (focus gone to a secure field, say) keys reach the window as typed.
    s.ime_request(id, "allowed false");
    const Typed plain = type(s, *typist, {"KeyA"}, std::chrono::milliseconds(300));
    EXPECT_TRUE(plain.typed_plainly);
    EXPECT_FALSE(plain.composed || plain.committed);
  }
}

// The method going while the window runs and starting again: the window's input is taken again,
// whether it was stopped, killed (its name left listed with nobody owning it), or killed before
// the window opened, which then met only that stale name.
TEST(X11Xim, AMethodStartedAgainIsJoinedAgain) {
  std::optional<vorn::test::OwnServer> own;
  std::string display;
  if (const std::optional<std::string> why = cannot_run(own, display)) GTEST_SKIP() << *why;
  struct Case {
    const char* name;
    int signal;
    bool window_after;  // the window opens while the method is gone
  };
  for (const Case& c : {Case{"stopped", SIGTERM, false}, Case{"killed", SIGKILL, false},
                        Case{"killed before the window opened", SIGKILL, true}}) {
    SCOPED_TRACE(c.name);
    std::optional<Fcitx> fcitx(std::in_place, display, "cangjie", true);
    ASSERT_TRUE(fcitx_listening(display)) << "fcitx5 did not start";
    if (c.window_after) fcitx->stop(c.signal);
    auto opened = open_composing(display);
    ASSERT_TRUE(opened) << opened.error();
    Shell& s = *opened->shell;
    const shell::WindowId id = opened->window;
    if (!c.window_after) {
      ASSERT_TRUE(joined(s, id, shell::Clock::now() + std::chrono::seconds(10)));
      fcitx->stop(c.signal);
    }
    EXPECT_TRUE(joined(s, id, shell::Clock::now() + std::chrono::seconds(5), false)) << "the method's leaving went unheard";

    fcitx.emplace(display, "cangjie", true);
    ASSERT_TRUE(fcitx_listening(display)) << "fcitx5 did not start again";
    const auto deadline = shell::Clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(joined(s, id, deadline)) << "the method started again did not take the window's input";
    std::optional<std::string> committed;
    while (!committed && shell::Clock::now() < deadline) {
      committed = type(s, opened->typist, {"KeyO", "KeyN", "KeyF", "Space"}, std::chrono::milliseconds(300)).committed;
      type(s, opened->typist, {"Escape"}, std::chrono::milliseconds(100));
    }
    EXPECT_EQ(committed, "你");
  }
}

}  // namespace
}  // namespace vorn::x11_xim_test
