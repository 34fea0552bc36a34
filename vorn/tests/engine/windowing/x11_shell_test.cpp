// The X11 shell against a real server: the one DISPLAY names, else an Xvfb of the test's own.
// Without either the tests skip and say why.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "sys/native_ui/x11/coverage_shape.h"
#include "sys/native_ui/x11/window_identity.h"
#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/tests/engine/windowing/x11_server.h"
#include "vorn/tools/window-probe/input_lines.h"

// Shapes compare by their rectangles (found by argument lookup, so outside any namespace).
bool operator==(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {

using vorn::test::have_xvfb;
using vorn::test::OwnServer;
namespace shell = sys::window_shell;
using shell::x11::Shell;
using shell::x11::Typist;
using Kind = shell::WindowEvent::Kind;

class X11Shell : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = vorn::test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  }

  // A server resets when its last client leaves and refuses connections meanwhile (xvfb-run
  // starts it so): a refusal is tried again for a while.
  std::unique_ptr<Shell> open() {
    auto opened = Shell::open(display_.c_str());
    for (int i = 0; i < 40 && !opened; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      opened = Shell::open(display_.c_str());
    }
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(*opened) : nullptr;
  }

  // Pumps until an event of `kind` arrives for `id` (at most two seconds).
  // Events pumped after the one asked for wait for the next call.
  std::optional<shell::WindowEvent> until(Shell& s, shell::WindowId id, Kind kind, std::vector<shell::ShellEvent>* seen = nullptr) {
    const auto deadline = shell::Clock::now() + std::chrono::seconds(2);
    for (;;) {
      while (!backlog_.empty()) {
        shell::ShellEvent e = std::move(backlog_.front());
        backlog_.erase(backlog_.begin());
        if (seen) seen->push_back(e);
        if (e.window == id && e.event.kind == kind) return e.event;
      }
      if (shell::Clock::now() >= deadline || !s.pump(backlog_, deadline)) return std::nullopt;
    }
  }

  std::vector<shell::ShellEvent> backlog_;

  std::string display_;
  std::optional<OwnServer> own_;
};

TEST(X11ShellOpen, RefusesWithoutADisplay) {
  EXPECT_EQ(Shell::open("").error(), "no X display: DISPLAY is not set");
  EXPECT_EQ(Shell::open(":9731").error(), "no X display: cannot open \":9731\"");
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(Shell::open().error(), "no X display: DISPLAY is not set");
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

std::vector<uint8_t> pattern(uint32_t w, uint32_t h, uint8_t seed) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = uint8_t(i / 4 * 7 + seed);
    p[i + 1] = uint8_t(i / 4 / w * 13 + seed);
    p[i + 2] = seed;
    p[i + 3] = 0xff;
  }
  return p;
}

TEST_F(X11Shell, FramesReadBackAsPresentedThroughSharedMemoryAndStrips) {
  for (const bool shm : {true, false}) {
    if (shm) unsetenv("VORN_X11_NO_SHM");
    else setenv("VORN_X11_NO_SHM", "1", 1);
    auto s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->shared_memory(), shm);
    // Tall enough that one put-image request cannot carry the frame.
    const uint32_t w = 300, h = 1000;
    auto id = s->create_window({.title = "frames", .physical_inner_size = std::array<uint32_t, 2>{w, h}});
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(until(*s, *id, Kind::RedrawRequested));
    const auto a = pattern(w, h, 1), b = pattern(w, h, 99);
    // A frame with a serial is dated by the server's completion event through shared memory;
    // without it the shell cannot know when it showed.
    std::vector<std::pair<uint64_t, std::optional<shell::Instant>>> shown;
    s->presented = [&](shell::WindowId, uint64_t serial, std::optional<shell::Instant> at) { shown.emplace_back(serial, at); };
    const shell::Instant before = shell::Clock::now();
    s->present(*id, {a.data(), w, h, size_t(w) * 4, 7}, {});
    ASSERT_EQ(shown.size(), 1u) << "shm " << shm;
    EXPECT_EQ(shown[0].first, 7u);
    EXPECT_EQ(shown[0].second.has_value(), shm);
    if (shm) {
      EXPECT_GE(*shown[0].second, before);
    }
    EXPECT_EQ(s->capture(*id), a) << "shm " << shm;
    // Only the damaged rectangle is copied: the rest keeps the first frame.
    const shell::Rect damage[] = {{10, 20, 30, 40}};
    s->present(*id, {b.data(), w, h, size_t(w) * 4}, damage);
    auto want = a;
    for (uint32_t y = 20; y < 60; ++y) std::copy_n(b.begin() + (y * w + 10) * 4, 30 * 4, want.begin() + (y * w + 10) * 4);
    EXPECT_EQ(s->capture(*id), want) << "shm " << shm;
  }
  unsetenv("VORN_X11_NO_SHM");
}

TEST_F(X11Shell, TypedKeysClicksAndWheelsArriveStamped) {
  auto s = open();
  ASSERT_TRUE(s);
  auto id = s->create_window({.title = "input", .physical_inner_size = std::array<uint32_t, 2>{200, 100}});
  ASSERT_TRUE(id);
  ASSERT_TRUE(until(*s, *id, Kind::RedrawRequested));
  auto typist = Typist::open(display_.c_str());  // the shell's connection keeps the server up
  ASSERT_TRUE(typist) << typist.error();
  typist->focus(static_cast<uint32_t>(id->value), true);
  typist->move(static_cast<uint32_t>(id->value), 10, 12);
  typist->sync();
  ASSERT_TRUE(until(*s, *id, Kind::Focused));

  const auto before = shell::Clock::now();
  ASSERT_TRUE(typist->key("ShiftLeft", true));
  ASSERT_TRUE(typist->key("KeyA", true));
  ASSERT_TRUE(typist->key("KeyA", false));
  ASSERT_TRUE(typist->key("ShiftLeft", false));
  typist->sync();
  std::vector<shell::ShellEvent> seen;
  auto shift = until(*s, *id, Kind::KeyboardInput, &seen);
  ASSERT_TRUE(shift);
  EXPECT_EQ(shift->key, "Shift");
  EXPECT_EQ(shift->code, "ShiftLeft");
  EXPECT_GE(shift->timestamp, before);
  auto a = until(*s, *id, Kind::KeyboardInput, &seen);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->pressed);
  EXPECT_EQ(a->key, "A");
  EXPECT_EQ(a->key_without_modifiers, "a");
  EXPECT_EQ(a->code, "KeyA");
  EXPECT_EQ(a->text, "A");
  EXPECT_EQ(a->modifiers, shell::kModShift);
  EXPECT_FALSE(a->repeat);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const shell::ShellEvent& e) {
    return e.event.kind == Kind::ModifiersChanged && e.event.modifiers == shell::kModShift;
  }));

  typist->button(3, true);
  typist->button(3, false);
  typist->button(5, true);
  typist->button(5, false);
  typist->sync();
  auto click = until(*s, *id, Kind::PointerButton);
  ASSERT_TRUE(click);
  EXPECT_EQ(click->button, 2);  // the X server's third button is the right one
  EXPECT_EQ(click->x, 10);
  EXPECT_EQ(click->y, 12);
  auto wheel = until(*s, *id, Kind::Wheel);
  ASSERT_TRUE(wheel);
  EXPECT_TRUE(wheel->lines);
  EXPECT_EQ(wheel->dy, -1);
  EXPECT_EQ(s->pointer(*id), (std::array<double, 2>{10, 12}));
}

// The memory shell plays input as the events the X server gives for the same input.
TEST_F(X11Shell, ProbeInputPlaysAsTheServerReportsIt) {
  auto s = open();
  ASSERT_TRUE(s);
  auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{200, 100}});
  ASSERT_TRUE(id);
  ASSERT_TRUE(until(*s, *id, Kind::RedrawRequested));
  auto typist = Typist::open(display_.c_str());
  ASSERT_TRUE(typist);
  typist->focus(static_cast<uint32_t>(id->value), true);
  typist->sync();
  ASSERT_TRUE(until(*s, *id, Kind::Focused));
  backlog_.clear();

  shell::VirtualShell memory;
  const auto memory_id = *memory.create_window({.physical_inner_size = std::array<uint32_t, 2>{200, 100}});
  auto inputs = window_probe::read_inputs(
      "{\"t\":0,\"key\":\"shift+a\"}\n{\"t\":0,\"key\":\"ctrl+enter\"}\n{\"t\":0,\"key\":\"7\"}\n"
      "{\"t\":0,\"click\":[30,40]}\n{\"t\":0,\"wheel\":[1,-2]}\n{\"t\":0,\"close\":true}");
  ASSERT_TRUE(inputs) << inputs.error();
  const auto seen = [](const shell::WindowEvent& e) {
    return std::to_string(int(e.kind)) + " " + e.key + "/" + e.key_without_modifiers + "/" + e.code + "/" + e.text + " " +
           std::to_string(e.modifiers) + (e.pressed ? " down " : " up ") + std::to_string(int(e.button)) + " " +
           std::to_string(e.x) + "," + std::to_string(e.y) + " " + std::to_string(e.dx) + "," + std::to_string(e.dy);
  };
  for (const auto& input : *inputs) {
    window_probe::play_x11(*typist, *s, *id, input);
    window_probe::play_virtual(memory, memory_id, input);
  }
  std::vector<shell::ShellEvent> from_server, from_memory;
  ASSERT_TRUE(until(*s, *id, Kind::CloseRequested, &from_server));
  memory.pump(from_memory, shell::Clock::now());
  // The server's pointer crossings (the pointer came in from outside) are its own.
  const auto lines = [&](const std::vector<shell::ShellEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.event.kind != Kind::PointerEntered && e.event.kind != Kind::PointerLeft) out.push_back(seen(e.event));
    }
    return out;
  };
  EXPECT_EQ(lines(from_server), lines(from_memory));
}

TEST_F(X11Shell, MonitorsAndSizes) {
  auto s = open();
  ASSERT_TRUE(s);
  const auto monitors = s->monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_GT(monitors.front().width, 0u);
  EXPECT_EQ(s->scale(), 1);  // no Xft.dpi on a bare server
  auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{64, 64}});
  ASSERT_TRUE(id);
  s->request_inner_size(*id, 0, 120);
  auto resized = until(*s, *id, Kind::Resized);
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->width, 1u);
  EXPECT_EQ(resized->height, 120u);
}

// A server with no window manager frames nothing: the window's outer corner is its content's.
// A frame's extents, as a window manager writes them on the window, move the outer corner out.
TEST_F(X11Shell, TheWindowManagersFrameIsReadFromTheWindow) {
  auto s = open();
  ASSERT_TRUE(s);
  auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{64, 64},
                              .position = std::array<int32_t, 2>{100, 80}});
  ASSERT_TRUE(id);
  ASSERT_TRUE(until(*s, *id, Kind::RedrawRequested));
  EXPECT_EQ(s->frame_extents(*id), shell::FrameExtents{});
  EXPECT_EQ(s->outer_position(*id), s->inner_origin(*id));
  EXPECT_EQ(s->outer_position(*id), (std::array<int32_t, 2>{100, 80}));

  xcb_connection_t* c = s->connection();
  const char name[] = "_NET_FRAME_EXTENTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  ASSERT_TRUE(atom);
  const uint32_t sides[4] = {4, 6, 30, 10};  // left, right, top, bottom
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, uint32_t(id->value), atom->atom, XCB_ATOM_CARDINAL, 32, 4, sides);
  std::free(atom);
  EXPECT_EQ(s->frame_extents(*id), (shell::FrameExtents{4, 6, 30, 10}));
  EXPECT_EQ(s->outer_position(*id), (std::array<int32_t, 2>{96, 50}));
}

xcb_atom_t atom_of(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// Positions are the root window's whoever frames the window: taken into a frame at (300, 200)
// with its content 1 right and 22 down, the window is at (301, 222), not at (1, 22); moved with
// its frame and told by a window manager's synthetic event, it is where that event says.
TEST_F(X11Shell, MovesAreOnTheRootWindowInsideAWindowManagersFrame) {
  auto s = open();
  ASSERT_TRUE(s);
  auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{64, 64}});
  ASSERT_TRUE(id);
  ASSERT_TRUE(until(*s, *id, Kind::RedrawRequested));
  xcb_connection_t* c = s->connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t frame = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, 300, 200, 80, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(c, frame);
  const auto window = xcb_window_t(id->value);
  xcb_reparent_window(c, window, frame, 1, 22);
  xcb_flush(c);
  auto moved = until(*s, *id, Kind::Moved);
  ASSERT_TRUE(moved);
  EXPECT_EQ((std::array<double, 2>{moved->x, moved->y}), (std::array<double, 2>{301, 222}));
  // The size changes inside the frame: the server's own event says (1, 22), the root place stays.
  const uint32_t size[2] = {70, 70};
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(c);
  std::vector<shell::ShellEvent> seen;
  ASSERT_TRUE(until(*s, *id, Kind::Resized, &seen));
  for (const shell::ShellEvent& e : seen) EXPECT_NE(e.event.kind, Kind::Moved);
  // The frame moves; the window manager tells the window its new place on the root window.
  const uint32_t to[2] = {500, 400};
  xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
  xcb_configure_notify_event_t told{};
  told.response_type = XCB_CONFIGURE_NOTIFY;
  told.event = told.window = window;
  told.x = 501;
  told.y = 422;
  told.width = told.height = 70;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&told));
  xcb_flush(c);
  moved = until(*s, *id, Kind::Moved);
  ASSERT_TRUE(moved);
  EXPECT_EQ((std::array<double, 2>{moved->x, moved->y}), (std::array<double, 2>{501, 422}));
  xcb_destroy_window(c, frame);
  xcb_flush(c);
}

// Every window says which process on which machine made it and what kind of window it is.
TEST_F(X11Shell, WindowsNameTheirProcessMachineAndType) {
  auto s = open();
  ASSERT_TRUE(s);
  xcb_connection_t* c = s->connection();
  const auto property = [&](xcb_window_t w, const char* name, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom_of(c, name), type, 0, 256), nullptr);
    std::string bytes;
    if (r) bytes.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return bytes;
  };
  const auto cardinal = [](const std::string& bytes) {
    uint32_t v = 0;
    if (bytes.size() == 4) std::memcpy(&v, bytes.data(), 4);
    return v;
  };
  for (const bool panel : {false, true}) {
    auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{32, 32}, .panel = panel});
    ASSERT_TRUE(id);
    const auto w = xcb_window_t(id->value);
    EXPECT_EQ(cardinal(property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL)), uint32_t(getpid()));
    EXPECT_EQ(property(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING), sys::native_ui::x11::client_machine());
    EXPECT_FALSE(sys::native_ui::x11::client_machine().empty());
    EXPECT_EQ(cardinal(property(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)),
              atom_of(c, panel ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL"));
  }
}

// The taskbar entry is the window's EWMH state, and a server without a compositing manager (Xvfb
// here) blends no alpha, so panel fades end at once there.
TEST_F(X11Shell, TheTaskbarEntryIsTheWindowsStateAndNoAlphaIsBlendedWithoutACompositor) {
  auto s = open();
  ASSERT_TRUE(s);
  xcb_connection_t* c = s->connection();
  auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{32, 32}, .visible = false});
  ASSERT_TRUE(id);
  const auto states = [&] {
    const auto w = xcb_window_t(id->value);
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom_of(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> out;
    if (r) {
      const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
      out.assign(a, a + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  };
  s->set_skip_taskbar(*id, true);
  EXPECT_EQ(states(), (std::vector<xcb_atom_t>{atom_of(c, "_NET_WM_STATE_SKIP_TASKBAR")}));
  s->set_skip_taskbar(*id, false);
  EXPECT_TRUE(states().empty());
  EXPECT_FALSE(s->compositing());
}

// A card's rounded rectangle drawn into a transparent frame: corner rows run shorter, the middle
// rows share one band; faint pixels (a shadow's tail) are not covered.
std::vector<uint8_t> card_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t(w) * h * 4, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t inset = y < 2 || y >= h - 2 ? 2 : 0;
    for (uint32_t x = inset; x < w - inset; ++x) p[(size_t(y) * w + x) * 4 + 3] = 0xff;
    p[(size_t(y) * w + (w - 1)) * 4 + 3] = 0x20;  // a shadow's tail at the right edge
  }
  return p;
}

TEST(CoveredRects, RowsOfCoveredPixelsBandTogether) {
  const std::vector<uint8_t> frame = card_frame(40, 20);
  const std::vector<xcb_rectangle_t> want{{2, 0, 36, 2}, {0, 2, 39, 16}, {2, 18, 36, 2}};
  EXPECT_EQ(sys::native_ui::x11::covered_rects(frame.data(), 40, 20, 160), want);
  const std::vector<uint8_t> empty(16 * 4, 0);
  EXPECT_TRUE(sys::native_ui::x11::covered_rects(empty.data(), 4, 4, 16).empty());
}

// With no compositing manager to blend it, a transparent window is shaped to what its frame
// covers instead of showing black around it; an opaque window keeps its whole rectangle.
TEST_F(X11Shell, ATransparentWindowWithoutCompositingIsShapedToItsPixels) {
  auto s = open();
  ASSERT_TRUE(s);
  xcb_connection_t* c = s->connection();
  auto bounding = [&](shell::WindowId id) {
    xcb_shape_get_rectangles_reply_t* r = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(id.value), XCB_SHAPE_SK_BOUNDING), nullptr);
    std::vector<xcb_rectangle_t> out;
    if (r) {
      const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
      out.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r));
    }
    std::free(r);
    return out;
  };
  const std::vector<uint8_t> frame = card_frame(40, 20);
  for (const bool transparent : {true, false}) {
    auto id = s->create_window({.physical_inner_size = std::array<uint32_t, 2>{40, 20}, .transparent = transparent});
    ASSERT_TRUE(id);
    ASSERT_FALSE(s->see_through(*id)) << "a compositing manager runs on this display";
    s->present(*id, {frame.data(), 40, 20, 160}, {});
    const std::vector<xcb_rectangle_t> want =
        transparent ? std::vector<xcb_rectangle_t>{{2, 0, 36, 2}, {0, 2, 39, 16}, {2, 18, 36, 2}}
                    : std::vector<xcb_rectangle_t>{{0, 0, 40, 20}};
    EXPECT_EQ(bounding(*id), want) << transparent;
  }
}

TEST_F(X11Shell, ALostServerEndsThePump) {
  if (!have_xvfb()) GTEST_SKIP() << "needs Xvfb to start a server of the test's own and stop it";
  OwnServer server;
  ASSERT_FALSE(server.display().empty());
  auto opened = Shell::open(server.display().c_str());
  ASSERT_TRUE(opened) << opened.error();
  auto& s = *opened;
  server.stop();
  std::vector<shell::ShellEvent> got;
  EXPECT_FALSE(s->pump(got, shell::Clock::now() + std::chrono::seconds(2)));
}

}  // namespace
