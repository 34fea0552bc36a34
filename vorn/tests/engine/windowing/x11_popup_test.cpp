// Pop-up menus on an X server: a secondary click on text opens the drawn menu window (override
// redirect, over the pointer), Escape dismisses it and the request's callback hears no pick; a
// click on an item picks it, a click outside dismisses, a disabled item cannot be picked, and the
// keys walk the live rows into a submenu.
#include "vorn/src/window/popup_menu/x11_popups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/window/popup_menu/menu_picture.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/windowing/started_host.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::window {
namespace {

namespace shell = sys::window_shell;
using popup_menu::Item;

struct Note {
  std::vector<std::optional<std::string>> picks;  // what each menu's callback heard
};

el::El note_view(const Note&, runtime::cx::Cx&) {
  return el::group().w_full().h_full().child(el::text("Select these words").selectable(true).key("words"));
}

// What the test does once a menu tracks, on a thread of its own (the menu's loop holds the main
// thread): it waits for the menu window and then types or clicks through XTEST.
class WhileTracking {
 public:
  void tracking(uint32_t window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    cv_.notify_all();
  }
  uint32_t wait() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return window_ != 0; });
    return std::exchange(window_, 0);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t window_ = 0;
};

struct X11Popup : testing::Test {
  std::optional<test::OwnServer> own;
  std::string display;
  std::unique_ptr<shell::x11::Shell> server;
  shell::Core loop;
  std::optional<app::AppHandle<Note>> handle;
  std::unique_ptr<host::HostCore> host;
  std::shared_ptr<popup_menu::X11Popups> popups;
  WhileTracking watch;

  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display = test::choose_display(own);
    if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    auto opened = test_host::open_x11(display);
    ASSERT_TRUE(opened) << opened.error();
    server = std::move(*opened);
    // The host opens its menus through the drawn X11 pop-ups, whose tracking the test watches.
    Services services;
    services.popups = [this](shell::Shell&, shell::WindowId id, float scale, std::function<bool()> dark) {
      popups = std::make_shared<popup_menu::X11Popups>(*server, id, scale, std::move(dark));
      popups->set_on_tracking([this](uint32_t w) { watch.tracking(w); });
      return popups;
    };
    host = test_host::started_host<Note>("Note", note_view, {240, 120}, {"--scale", "1"}, &handle, std::move(services));
    loop.shell = server.get();
    host->resumed(loop);
    ASSERT_TRUE(host->create(*server, loop.now));
    // Mapped and drawn before a menu may open over it.
    for (int i = 0; i < 100 && !viewable(); ++i) pump(std::chrono::milliseconds(10));
    ASSERT_TRUE(host->draw(loop.now, true));
    ASSERT_TRUE(popups) << "the host made its pop-ups when it made its window";
  }
  void TearDown() override {
    host.reset();
    platform::main_queue::drain();
  }

  runtime::Runtime& rt() { return *host->runtime(); }
  void pump(std::chrono::milliseconds wait) {
    std::vector<shell::ShellEvent> events;
    server->pump(events, shell::Clock::now() + wait);
    for (const shell::ShellEvent& e : events) host->window_event(loop, e.window, e.event);
  }
  bool viewable() {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
        server->connection(), xcb_get_window_attributes(server->connection(), uint32_t(host->window()->id.value)),
        nullptr);
    const bool out = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return out;
  }
  // Lets the host's shell pass open the runtime's next menu, runs it while `user` acts on the
  // tracking menu window, and lets the host's drain hand the answer to the request; whether a
  // menu tracked.
  bool run_menu(const std::function<void(shell::x11::Typist&, uint32_t menu_window)>& user) {
    host->about_to_wait(loop);
    auto typist = shell::x11::Typist::open(display.c_str());
    if (!typist) return false;
    std::atomic<bool> tracked = false;
    std::thread acting([&] {
      const uint32_t w = watch.wait();
      tracked = w != 0;
      if (w) user(*typist, w);
      typist->sync();
    });
    platform::main_queue::drain();  // the menu opens after the turn and tracks until it closes
    acting.join();
    host->user_event(loop, wake::App{0});
    return tracked;
  }
  void ask_menu(popup_menu::PopupMenu menu, float x, float y) {
    handle->update([menu, x, y](Note&, el::tx::Tx& tx) {
      tx.popup_menu(menu, popup_menu::PopupAnchor::Point{x, y},
                    el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                        [](states::States& s, const std::optional<std::string>& pick, el::tx::Tx&) {
                          s.get<Note>().picks.push_back(pick);
                        }));
    });
    host->user_event(loop, wake::App{0});
    host->draw(loop.now, true);
  }
  const Note& note() { return static_cast<runtime::ModelRuntime<Note>&>(rt()).model; }
};

TEST_F(X11Popup, ASecondaryClickOnTextOpensTheMenuWindowAndEscapeDismissesIt) {
  shell::WindowEvent click;
  click.kind = shell::WindowEvent::Kind::PointerButton;
  click.button = 2;  // the secondary button
  click.x = 30;
  click.y = 8;
  click.pressed = true;
  host->handle(click, loop.now);
  click.pressed = false;
  host->handle(click, loop.now);
  ASSERT_EQ(rt().turn.latched.popups.size(), 1u) << "the copy menu of the word under the pointer";

  bool override_redirect = false;
  std::array<int32_t, 2> at{};
  const bool answered = run_menu([&](shell::x11::Typist& typist, uint32_t w) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    override_redirect = a && a->override_redirect;
    std::free(a);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (t) at = {t->dst_x, t->dst_y};
    std::free(t);
    xcb_disconnect(c);
    typist.key("Escape", true);
    typist.key("Escape", false);
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(override_redirect) << "the window manager leaves the menu alone";
  const auto origin = server->inner_origin(host->window()->id);
  ASSERT_TRUE(origin);
  EXPECT_EQ(at, (std::array<int32_t, 2>{(*origin)[0] + 30, (*origin)[1] + 8})) << "the menu opens at the pointer";
  EXPECT_TRUE(rt().turn.latched.popups.empty()) << "dismissed: the request's callback ran with no pick";
  EXPECT_FALSE(rt().turn.latched.popup_open);
}

TEST_F(X11Popup, ItemsArePickedByClickOrKeysButNotOutsideOrWhenDisabled) {
  popup_menu::PopupMenu more;
  more.items = {Item{"d", "Delta"}};
  popup_menu::PopupMenu menu;
  menu.items = {Item{"a", "Alpha"}, popup_menu::Separator{}, Item{"b", "Beta", true, true, "⌘B"},
                Item{"c", "Gamma", false}, popup_menu::Submenu{"More", std::make_shared<popup_menu::PopupMenu>(more)}};
  const std::vector<popup_menu::Row> rows = popup_menu::rows_of(menu);
  const auto middle = [&](size_t row) { return int32_t(rows[row].top + rows[row].height / 2); };
  struct Case {
    const char* name;
    std::optional<int32_t> row_y;  // a click at this height in the menu; none: outside it
    std::vector<std::string> keys;  // typed instead of a click
    std::optional<std::string> pick;
  };
  const Case cases[] = {
      {"Beta", middle(2), {}, "b"},
      {"outside", std::nullopt, {}, std::nullopt},
      {"disabled Gamma", middle(3), {}, std::nullopt},
      // Down skips the separator and the disabled item; Right opens the submenu on its first item.
      {"keys into the submenu", std::nullopt, {"ArrowDown", "ArrowDown", "ArrowDown", "ArrowRight", "Enter"}, "d"},
  };
  for (const Case& c : cases) {
    ask_menu(menu, 20, 20);
    const bool answered = run_menu([&](shell::x11::Typist& typist, uint32_t w) {
      if (!c.keys.empty()) {
        for (const std::string& key : c.keys) {
          typist.key(key, true);
          typist.key(key, false);
        }
        return;
      }
      if (c.row_y) typist.move(w, 10, *c.row_y);
      else typist.move(uint32_t(host->window()->id.value), 200, 110);
      typist.button(1, true);
      typist.button(1, false);
      // A click on a disabled item leaves the menu open: Escape ends it.
      if (c.row_y && !c.pick) {
        typist.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        typist.key("Escape", true);
        typist.key("Escape", false);
      }
    });
    EXPECT_TRUE(answered) << c.name;
    host->draw(loop.now, true);
    ASSERT_FALSE(note().picks.empty()) << c.name;
    EXPECT_EQ(note().picks.back(), c.pick) << c.name;
  }
  EXPECT_EQ(note().picks.size(), 4u) << "each callback ran once";
}

}  // namespace
}  // namespace vorn::window
