// What the X11 shell tells the window manager and the server for a window's platform state: an
// overlay panel's window type, alpha and click-through, the application icon, cursors made of
// pixels and the invisible one (read back through XFixes with the pointer over the window), and
// activation requests.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::x11_platform_test {
namespace {

namespace shell = sys::window_shell;

class X11Platform : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    for (int i = 0; i < 40 && !shell_; ++i) {
      if (auto opened = shell::x11::Shell::open(display_.c_str())) {
        shell_ = std::move(*opened);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    ASSERT_TRUE(shell_);
    c_ = xcb_connect(display_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  void TearDown() override {
    if (c_) xcb_disconnect(c_);
  }

  shell::WindowId window(bool panel) {
    shell::WindowAttributes a;
    a.physical_inner_size = std::array<uint32_t, 2>{64, 48};
    a.position = std::array<int32_t, 2>{0, 0};
    a.panel = panel;
    auto id = shell_->create_window(a);
    EXPECT_TRUE(id);
    return id ? *id : shell::WindowId{};
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // The shell's requests reach the server before the test's own: a round trip on its connection.
  void settle() { std::free(xcb_get_input_focus_reply(shell_->connection(), xcb_get_input_focus(shell_->connection()), nullptr)); }
  std::vector<uint32_t> property(shell::WindowId id, const char* name) {
    settle();
    std::vector<uint32_t> out;
    auto* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, xcb_window_t(id.value), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
    if (!r) return out;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
    if (r->format == 32) out.assign(data, data + xcb_get_property_value_length(r) / 4);
    std::free(r);
    return out;
  }
  // The cursor the server shows now: width, height, hot spot, then ARGB words.
  std::vector<uint32_t> shown_cursor() {
    settle();
    std::vector<uint32_t> out;
    auto* r = xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr);
    if (!r) return out;
    out = {r->width, r->height, r->xhot, r->yhot};
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r);
    out.insert(out.end(), pixels, pixels + size_t(r->width) * r->height);
    std::free(r);
    return out;
  }

  std::string display_;
  std::optional<test::OwnServer> own_;
  std::unique_ptr<shell::x11::Shell> shell_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

TEST_F(X11Platform, APanelIsAUtilityWindowAboveTheOthersAndAnOrdinaryWindowIsNot) {
  const xcb_atom_t utility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
  EXPECT_EQ(property(window(true), "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{utility});
  EXPECT_EQ(property(window(true), "_NET_WM_USER_TIME"), std::vector<uint32_t>{0});
  EXPECT_EQ(property(window(false), "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{atom("_NET_WM_WINDOW_TYPE_NORMAL")});
}

TEST_F(X11Platform, APanelsAlphaIsBlendedOrTakesItOffTheScreenAndClicksPassThroughIt) {
  // The test owns a compositing manager's selection below, which a shared display must not see.
  test::OwnServer own;
  if (own.display().empty()) GTEST_SKIP() << "no Xvfb of the test's own";
  std::unique_ptr<shell::x11::Shell> s;
  for (int i = 0; i < 40 && !s; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    if (auto opened = shell::x11::Shell::open(own.display().c_str())) s = std::move(*opened);
  }
  ASSERT_TRUE(s);
  xcb_connection_t* c = s->connection();
  shell::WindowAttributes a;
  a.physical_inner_size = std::array<uint32_t, 2>{64, 48};
  a.panel = true;
  const shell::WindowId id = *s->create_window(a);
  const auto w = xcb_window_t(id.value);
  const auto mapped = [&] {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool on = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(r);
    return on;
  };
  const auto input_rects = [&] {
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    const int n = r ? xcb_shape_get_rectangles_rectangles_length(r) : -1;
    std::free(r);
    return n;
  };
  const auto opacity = [&] {
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (r && xcb_get_property_value_length(r) == 4) value = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    std::free(atom);
    return value;
  };
  // No compositing manager: alpha 0 takes the shown panel off the screen, and showing it again
  // keeps it off until its alpha rises; nothing is blended.
  EXPECT_TRUE(mapped());
  s->set_opacity(id, 0);
  EXPECT_FALSE(mapped());
  s->set_visible(id, true);
  EXPECT_FALSE(mapped());
  s->set_opacity(id, 1);
  EXPECT_TRUE(mapped());
  EXPECT_FALSE(opacity());
  s->set_visible(id, false);
  s->set_opacity(id, 0.5);
  EXPECT_FALSE(mapped());  // a hidden panel stays hidden whatever its alpha
  // A compositing manager (the test holds its selection) blends the alpha; the panel stays mapped.
  const xcb_window_t manager = xcb_generate_id(c);
  xcb_create_window(c, 0, manager, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const char cm[] = "_NET_WM_CM_S0";
  auto* cm_atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof cm - 1, cm), nullptr);
  xcb_set_selection_owner(c, manager, cm_atom->atom, XCB_CURRENT_TIME);
  std::free(cm_atom);
  s->set_visible(id, true);
  s->set_opacity(id, 0);
  EXPECT_TRUE(mapped());
  EXPECT_EQ(opacity(), 0u);
  s->set_opacity(id, 0.5);
  EXPECT_EQ(opacity(), 0x80000000u);
  s->set_opacity(id, 1);
  EXPECT_FALSE(opacity());
  // Click-through is an empty input shape; taking it back restores the whole window.
  s->set_click_through(id, true);
  EXPECT_EQ(input_rects(), 0);
  s->set_click_through(id, false);
  EXPECT_EQ(input_rects(), 1);
}

TEST_F(X11Platform, MonitorsTakeTheDesktopsWorkAreaAndThePointerComesWithItsButtons) {
  // The test plays a window manager that keeps a 40-pixel panel at the top of desktop 1.
  const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
  const uint32_t areas[8] = {0, 0, 1280, 1024, 0, 40, 1280, 984};
  const uint32_t current = 1;
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_WORKAREA"), cardinal, 32, 8, areas);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CURRENT_DESKTOP"), cardinal, 32, 1, &current);
  xcb_flush(c_);
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  const std::vector<shell::Monitor> monitors = shell_->monitors();
  xcb_delete_property(c_, root_, atom("_NET_WORKAREA"));
  xcb_delete_property(c_, root_, atom("_NET_CURRENT_DESKTOP"));
  xcb_flush(c_);
  ASSERT_FALSE(monitors.empty());
  const shell::Monitor& m = monitors.front();
  ASSERT_TRUE(m.work);
  EXPECT_EQ(*m.work, (std::array<int32_t, 4>{m.x, m.y + 40, int32_t(m.width), int32_t(m.height) - 40}));
  EXPECT_FALSE(shell_->monitors().front().work);  // a desktop that names no work area

  auto typist = shell::x11::Typist::open(display_.c_str());
  ASSERT_TRUE(typist);
  xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, 30, 20);
  xcb_flush(c_);
  typist->button(1, true);
  typist->sync();
  const std::optional<shell::ScreenPointer> held = shell_->screen_pointer();
  typist->button(1, false);
  typist->sync();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->x, 30);
  EXPECT_EQ(held->y, 20);
  EXPECT_EQ(held->buttons, 1u);
  EXPECT_EQ(shell_->screen_pointer()->buttons, 0u);
}

TEST_F(X11Platform, AWindowWatchingThePointerHearsOfItAnywhereOnTheScreen) {
  const shell::WindowId watcher = window(true), elsewhere = window(false);
  auto typist = shell::x11::Typist::open(display_.c_str());
  ASSERT_TRUE(typist);
  // Moves and a click over another window; true when the watcher heard of them.
  const auto heard = [&] {
    typist->move(uint32_t(elsewhere.value), 10, 10);
    typist->move(uint32_t(elsewhere.value), 20, 15);
    typist->button(1, true);
    typist->button(1, false);
    typist->sync();
    std::vector<shell::ShellEvent> events;
    const auto told = [&] {
      return std::any_of(events.begin(), events.end(), [&](const shell::ShellEvent& e) {
        return e.window == watcher && e.event.kind == shell::WindowEvent::Kind::ScreenPointer;
      });
    };
    const auto until = shell::Clock::now() + std::chrono::milliseconds(250);
    while (shell::Clock::now() < until && !told()) shell_->pump(events, until);
    return told();
  };
  shell_->watch_pointer(watcher, true);
  EXPECT_TRUE(heard());
  shell_->watch_pointer(watcher, false);
  EXPECT_FALSE(heard());
}

TEST_F(X11Platform, TheIconIsSetAndRemoved) {
  const shell::WindowId id = window(false);
  const std::vector<uint32_t> icon{2, 1, 0xff0000ff, 0x80ffffff};
  shell_->set_icon(id, icon);
  EXPECT_EQ(property(id, "_NET_WM_ICON"), icon);
  shell_->set_icon(id, {});
  EXPECT_TRUE(property(id, "_NET_WM_ICON").empty());
}

TEST_F(X11Platform, ImageCursorsAndTheInvisibleCursorShowOverTheWindow) {
  auto* version = xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr);
  std::free(version);
  const shell::WindowId id = window(false);
  xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, 20, 20);
  xcb_flush(c_);
  // Premultiplied RGBA in; the server shows ARGB words. The hot spot is clamped into the image.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 255, 255};
  shell_->set_cursor_image(id, {3, 2, 9, 1, rgba});
  std::vector<uint32_t> want{3, 2, 2, 1, 0xffff0000, 0x80008000, 0, 0xff0a141e, 0, 0xff0000ff};
  std::vector<uint32_t> shown;
  for (int i = 0; i < 40 && shown != want; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(25))) shown = shown_cursor();
  EXPECT_EQ(shown, want);
  shell_->hide_cursor(id);
  want = {1, 1, 0, 0, 0};
  for (int i = 0; i < 40 && shown != want; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(25))) shown = shown_cursor();
  EXPECT_EQ(shown, want);
  // A cursor the server cannot make (no pixels) falls back to the theme's arrow.
  shell_->set_cursor_image(id, {0, 0, 0, 0, {}});
  for (int i = 0; i < 40 && shown == want; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(25))) shown = shown_cursor();
  EXPECT_NE(shown, want);
}

TEST_F(X11Platform, ActivatingAWindowAsksTheWindowManager) {
  const shell::WindowId id = window(false);
  // The test stands in for the window manager: it gets what is sent to the root for redirection.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_generic_error_t* error = xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    std::free(error);
    GTEST_SKIP() << "a window manager runs on this display";
  }
  shell_->activate(id);
  settle();
  const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
  std::optional<std::array<uint32_t, 3>> got;
  for (int i = 0; i < 80 && !got; ++i) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (m->type == active) got = std::array<uint32_t, 3>{m->window, m->data.data32[0], m->data.data32[1]};
      }
      std::free(ev);
    }
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::array<uint32_t, 3>{uint32_t(id.value), 1, 0}));
}

}  // namespace
}  // namespace vorn::x11_platform_test
