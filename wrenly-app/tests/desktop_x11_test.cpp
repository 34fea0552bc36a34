// The application on a desktop: the real `wrenly-app` in its windows on an X server and on the
// session bus the test runs on (dbus-run-session), with the test playing the desktop. It serves
// the global menu's registrar, reads the menu the application registered, clicks in it, and
// types through XTEST as a user does; the application tells each menu item it runs on standard
// error (VORN_MENU_TRACE).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/dbus_menu/tests/desktop.h"
#include "sys/window_shell/x11/xtest.h"
#include "temp_dir.h"
#include "vorn/tests/engine/windowing/x11_server.h"

extern char** environ;

namespace {

using sys::dbus_menu::Entry;
using wrenly_test::read_text;
using wrenly_test::TempDir;

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

const Entry* find_label(const Entry& e, const std::string& label) {
  if (e.label == label) return &e;
  for (const Entry& child : e.children) {
    if (const Entry* found = find_label(child, label)) return found;
  }
  return nullptr;
}

// The application, started in the background with its standard error in a file; stopped at the end.
class App {
 public:
  App(const std::string& display, const std::filesystem::path& dir) : err_(dir / "err"), ready_(dir / "ready") {
    std::filesystem::create_directories(ready_);
    std::filesystem::create_directories(dir / "home");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry = *e;
      if (!entry.starts_with("WRENLY_") && !entry.starts_with("DISPLAY=") && !entry.starts_with("HOME=") &&
          !entry.starts_with("LANG") && !entry.starts_with("LC_")) {
        env.emplace_back(entry);
      }
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("WRENLY_HOME=" + (dir / "home" / "wrenly").string());
    env.push_back("VORN_READY_DIR=" + ready_.string());
    env.push_back("VORN_MENU_TRACE=1");
    std::vector<std::string> args{WRENLY_APP_BIN, "--size", "960x640", "--scale", "1"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, WRENLY_APP_BIN, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~App() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
  // The first frame is drawn.
  bool ready() const { return !std::filesystem::is_empty(ready_); }
  std::string err() const { return read_text(err_); }
  int ran(const std::string& id) const {
    const std::string err = read_text(err_), line = "vorn: menu: ran \"" + id + "\"\n";
    int n = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
    return n;
  }

 private:
  std::filesystem::path err_, ready_;
  pid_t pid_ = -1;
};

// The test's own look at the server.
class Server {
 public:
  explicit Server(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  std::vector<uint32_t> cardinals(xcb_window_t w, const char* name) {
    std::vector<uint32_t> out;
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (r && r->format == 32) {
      const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
      out.assign(data, data + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }
  std::string title(xcb_window_t w) {
    std::string out;
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                     nullptr);
    if (r) out.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return out;
  }
  // The shown top-level window with this title.
  std::optional<xcb_window_t> shown(const std::string& name) {
    std::optional<xcb_window_t> found;
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && title(children[i]) == name) found = children[i];
      std::free(a);
    }
    std::free(tree);
    return found;
  }
  xcb_window_t focus() {
    auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t w = r ? r->focus : XCB_NONE;
    std::free(r);
    return w;
  }
  int input_rectangles(xcb_window_t w) {
    auto* r = xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_INPUT), nullptr);
    const int n = r ? xcb_shape_get_rectangles_rectangles_length(r) : -1;
    std::free(r);
    return n;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

void chord(sys::window_shell::x11::Typist& typist, std::vector<std::string> codes) {
  for (const std::string& code : codes) typist.key(code, true);
  std::reverse(codes.begin(), codes.end());
  for (const std::string& code : codes) typist.key(code, false);
  typist.sync();
}

TEST(X11Desktop, TheMenuBarReachesTheDesktopChordsAndClicksRunItsItemsAndTheCardTakesTheKeyboard) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  std::optional<vorn::test::OwnServer> own;
  const std::string display = vorn::test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  sys::dbus_menu::test::Desktop desktop;
  ASSERT_TRUE(desktop.serve_registrar());
  // A server whose last client just left resets and takes no connection for a moment; once the
  // test holds one, the server stays up for the application and the typist.
  std::optional<Server> server;
  for (int i = 0; i < 40 && !(server && server->ok()); ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    server.emplace(display);
  }
  ASSERT_TRUE(server->ok());
  auto typist = sys::window_shell::x11::Typist::open(display.c_str());
  ASSERT_TRUE(typist) << typist.error();

  TempDir tmp;
  App app(display, tmp.path());
  ASSERT_TRUE(eventually([&] { return app.ready() || !app.running(); })) << app.err();
  ASSERT_TRUE(app.ready()) << app.err();
  std::optional<xcb_window_t> main;
  ASSERT_TRUE(eventually([&] { return (main = server->shown("Wrenly")).has_value(); })) << app.err();

  // The main window registers its menu, served by the application at /MenuBar.
  ASSERT_TRUE(eventually([&] { return !desktop.registered().empty(); })) << app.err();
  EXPECT_EQ(desktop.registered(), std::vector<std::string>{std::to_string(*main) + " /MenuBar"});
  const std::string menu = desktop.senders().front();
  const auto layout = desktop.layout(menu);
  ASSERT_TRUE(layout);
  const Entry* settings = find_label(layout->second, "Settings…");
  const Entry* new_check = find_label(layout->second, "New Check");
  ASSERT_TRUE(settings && new_check);
  EXPECT_EQ(settings->shortcut, (std::vector<std::string>{"Control", "comma"}));
  EXPECT_EQ(new_check->shortcut, (std::vector<std::string>{"Control", "n"}));

  // Ctrl-N typed into the focused main window runs New Check once (Super-N, the desktop's, does
  // not); a click on it in the desktop's menu runs it again.
  typist->focus(*main, true);
  typist->sync();
  chord(*typist, {"MetaLeft", "KeyN"});
  chord(*typist, {"ControlLeft", "KeyN"});
  ASSERT_TRUE(eventually([&] { return app.ran("new") >= 1; })) << app.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(app.ran("new"), 1);
  desktop.click(menu, new_check->id);
  ASSERT_TRUE(eventually([&] { return app.ran("new") >= 2; })) << app.err();
  EXPECT_EQ(app.ran("settings"), 0);

  // The global hot key brings the Quick card up: a panel that floats over every desktop out of
  // the taskbar and pager, takes clicks and the keyboard, and has no menu.
  chord(*typist, {"AltLeft", "ShiftLeft", "KeyK"});
  std::optional<xcb_window_t> card;
  ASSERT_TRUE(eventually([&] { return (card = server->shown("Wrenly Quick")).has_value(); })) << app.err();
  EXPECT_EQ(server->cardinals(*card, "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{server->atom("_NET_WM_WINDOW_TYPE_UTILITY")});
  std::vector<uint32_t> states = server->cardinals(*card, "_NET_WM_STATE");
  std::sort(states.begin(), states.end());
  std::vector<uint32_t> want{server->atom("_NET_WM_STATE_ABOVE"), server->atom("_NET_WM_STATE_SKIP_TASKBAR"),
                             server->atom("_NET_WM_STATE_SKIP_PAGER")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(states, want);
  EXPECT_EQ(server->cardinals(*card, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFFu});
  EXPECT_EQ(server->cardinals(*card, "_NET_WM_USER_TIME"), std::vector<uint32_t>{0});
  EXPECT_EQ(server->cardinals(*card, "_MOTIF_WM_HINTS"), (std::vector<uint32_t>{2, 0, 0, 0, 0}));
  EXPECT_TRUE(server->cardinals(*card, "_NET_WM_WINDOW_OPACITY").empty());  // shown whole
  EXPECT_GT(server->input_rectangles(*card), 0);                              // and not click-through
  EXPECT_TRUE(eventually([&] { return server->focus() == *card; }));
  EXPECT_EQ(desktop.registered().size(), 1u);
  // Losing the keyboard closes the card.
  typist->focus(*main, true);
  typist->sync();
  EXPECT_TRUE(eventually([&] { return !server->shown("Wrenly Quick"); })) << app.err();
}

}  // namespace
