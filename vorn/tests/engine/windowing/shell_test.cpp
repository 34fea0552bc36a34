// The memory shell, and the X11 shell's key tables, which need no server.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>
#include <thread>

#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/keys.h"
#include "sys/window_shell/x11/xi2.h"
#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/engine/windowing/key_mapping.h"

namespace {

namespace shell = sys::window_shell;
namespace keys = sys::window_shell::x11::keys;
using Kind = shell::WindowEvent::Kind;

TEST(X11Keys, KeyValuesCodesAndModifiers) {
  struct Case {
    uint32_t keysym;
    const char* text;
    const char* key;
  };
  // A named key wins over the text it types: Return comes with "\r" but gives "Enter". Printable
  // text passes through, as with "é", and a control character without a named key gives
  // "Unidentified" instead of itself.
  const Case cases[] = {
      {XKB_KEY_a, "a", "a"},          {XKB_KEY_A, "A", "A"},           {XKB_KEY_Return, "\r", "Enter"},
      {XKB_KEY_BackSpace, "\b", "Backspace"}, {XKB_KEY_Left, "", "ArrowLeft"}, {XKB_KEY_F5, "", "F5"},
      {XKB_KEY_F12, "", "F12"},       {XKB_KEY_Shift_L, "", "Shift"},  {XKB_KEY_Super_L, "", "Meta"},
      {XKB_KEY_space, " ", " "},      {XKB_KEY_eacute, "é", "é"},      {XKB_KEY_Delete, "\x7f", "Delete"},
      {XKB_KEY_VoidSymbol, "", "Unidentified"}, {0x1000001, "\x01", "Unidentified"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys::key_value(c.keysym, c.text), c.key) << c.key;

  // X keycodes run from 8 to 255, so 3 lies below the range; 250 lies inside it but has no name.
  const std::pair<uint32_t, const char*> codes[] = {
      {38, "KeyA"}, {9, "Escape"}, {10, "Digit1"}, {65, "Space"}, {50, "ShiftLeft"}, {133, "MetaLeft"},
      {113, "ArrowLeft"}, {87, "Numpad1"}, {191, "F13"}, {3, "Unidentified"}, {250, "Unidentified"},
  };
  for (const auto& [keycode, code] : codes) {
    EXPECT_EQ(keys::code(keycode), code) << keycode;
    // Several keycodes share "Unidentified", so it has no way back to a single keycode; the named
    // ones must survive the round trip.
    if (std::string(code) != "Unidentified") {
      EXPECT_EQ(keys::keycode_of(code), keycode) << code;
    }
  }
  // Zero can mean "no such key" because it is not a valid X keycode.
  EXPECT_EQ(keys::keycode_of("NoSuchKey"), 0u);
  // Every key the server names has a physical number in the framework.
  for (uint32_t keycode = 8; keycode < 256; ++keycode) {
    const std::string code = keys::code(keycode);
    // Keycodes without a name have no physical number to look up.
    if (code == "Unidentified") continue;
    EXPECT_NE(vorn::window::keys::physical_code(code), vorn::input::physical_input::code::kNone) << code;
  }

  // Core state bits: Shift 1, Lock 2, Control 4, Mod1 8, Mod4 0x40; Lock and the buttons carry none.
  EXPECT_EQ(keys::modifiers(0x1), shell::kModShift);
  EXPECT_EQ(keys::modifiers(0x4 | 0x8), shell::kModControl | shell::kModAlt);
  // Mod4 together with Lock and the first button leaves Super alone.
  EXPECT_EQ(keys::modifiers(0x40 | 0x2 | 0x100), shell::kModSuper);
  // The shell's own bits are not the X state bits: together they make 0x924, so a state word has
  // to be translated and cannot be passed on as it is.
  EXPECT_EQ(shell::kModShift | shell::kModControl | shell::kModAlt | shell::kModSuper, 0x4u | 0x20 | 0x100 | 0x800);
}

// Scroll valuators report a running position, not a step. Scrolling remembers the last position
// for each axis and turns the difference into notches by dividing by that axis's increment.
TEST(Xi2Input, ScrollValuatorsCountNotchesFromTheirLastPlace) {
  namespace xi2 = sys::window_shell::x11::xi2;
  // Splits a number into a signed whole part and an unsigned fraction of 2^32. floor keeps the
  // fraction from being negative: -0.5 becomes -1 and 2147483648.
  const auto fp = [](double v) {
    const double whole = std::floor(v);
    return xcb_input_fp3232_t{int32_t(whole), uint32_t((v - whole) * 4294967296.0)};
  };
  EXPECT_EQ(xi2::fp3232(fp(-0.5)), -0.5);
  EXPECT_EQ(xi2::fp1616(int32_t(10.5 * 65536)), 10.5);

  xi2::Scrolling scrolling;
  // Device 12 scrolls vertically on valuator 2 with 15 units a notch, and horizontally on valuator
  // 3 with 120.
  scrolling.set_axes(12, {{2, true, 15}, {3, false, 120}});
  // Bit n stands for valuator n: 0b1100 names 2 and 3, 0b0100 only 2. The values that go with a
  // mask hold one entry for each set bit, lowest first.
  const uint32_t both[] = {0b1100}, down[] = {0b0100}, other[] = {0b0011};
  const auto motion = [&](uint16_t source, std::span<const uint32_t> mask, std::vector<double> values) {
    std::vector<xcb_input_fp3232_t> raw;
    for (double v : values) raw.push_back(fp(v));
    return scrolling.motion(source, mask, raw);
  };
  using Notches = std::optional<std::array<double, 2>>;
  EXPECT_EQ(motion(12, both, {100, 0}), Notches{}) << "the first value only sets the place";
  EXPECT_EQ(motion(12, both, {130, 0}), (Notches{{0, 2}})) << "30 of 15 a notch down";
  // The vertical place is unchanged at 130 and adds nothing; -60 of 120 makes half a notch.
  EXPECT_EQ(motion(12, both, {130, -60}), (Notches{{-0.5, 0}})) << "half a notch left";
  // (122.5 - 130) / 15 = -0.5; the axis missing from the mask counts as not moved.
  EXPECT_EQ(motion(12, down, {122.5}), (Notches{{0, -0.5}}));
  EXPECT_EQ(motion(12, other, {5, 6}), Notches{}) << "valuators that are not for scrolling";
  EXPECT_EQ(motion(13, both, {0, 0}), Notches{}) << "a device that does not scroll";
  // Drops the places but keeps the axes. Without it, the jump from 122.5 to 500 below would come
  // out as about 25 notches.
  scrolling.forget();
  EXPECT_EQ(motion(12, down, {500}), Notches{}) << "after the pointer enters, counted from afresh";
  EXPECT_EQ(motion(12, down, {515}), (Notches{{0, 1}}));

  // Begin, update and end share this struct and differ in event_type. Positions are 16.16 fixed
  // point, so 10.5 travels as 688128.
  xcb_input_touch_begin_event_t touch{};
  touch.event_type = XCB_INPUT_TOUCH_UPDATE;
  touch.detail = 9;
  touch.event_x = int32_t(10.5 * 65536);
  touch.event_y = int32_t(20.25 * 65536);
  const shell::WindowEvent e = xi2::touch_event(touch, shell::Instant{});
  EXPECT_EQ(e.kind, Kind::Touch);
  EXPECT_EQ(e.phase, shell::TouchPhase::Moved);
  EXPECT_EQ(e.touch_id, 9u);
  EXPECT_EQ(e.x, 10.5);
  EXPECT_EQ(e.y, 20.25);
  touch.event_type = XCB_INPUT_TOUCH_END;
  EXPECT_EQ(xi2::touch_event(touch, shell::Instant{}).phase, shell::TouchPhase::Ended);
}

// Smooth scrolling has no end event of its own here, so the gesture ends after a pause without
// scrolling, counted from the latest scroll.
TEST(Xi2Input, SmoothScrollingEndsOnceQuietForAPause) {
  namespace xi2 = sys::window_shell::x11::xi2;
  using std::chrono::milliseconds;
  using Phase = shell::TouchPhase;
  xi2::ScrollGesture gesture(milliseconds(150));
  const shell::Instant t = shell::Instant{} + std::chrono::seconds(1);
  EXPECT_EQ(gesture.scrolled(7, {1, 2}, t), Phase::Started);
  // This scroll restarts the pause, so the gesture now lasts through 100 + 150 = 250 ms.
  EXPECT_EQ(gesture.scrolled(7, {3, 4}, t + milliseconds(100)), Phase::Moved);
  EXPECT_FALSE(gesture.quiet(t + milliseconds(250))) << "quiet for the pause exactly goes on";
  // One millisecond past the pause, because quiet() still declines at exactly 250 ms; a loop woken
  // at this time gets the end on its first try.
  EXPECT_EQ(gesture.ends_at(), t + milliseconds(251));
  const auto ended = gesture.quiet(t + milliseconds(251));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->first, 7u);
  EXPECT_EQ(ended->second.kind, Kind::Wheel);
  EXPECT_EQ(ended->second.phase, Phase::Ended);
  EXPECT_FALSE(ended->second.lines);
  // The closing event repeats the place of the last scroll, (3, 4), and moves nothing.
  EXPECT_EQ((std::array{ended->second.x, ended->second.y, ended->second.dx, ended->second.dy}), (std::array{3.0, 4.0, 0.0, 0.0}));
  EXPECT_FALSE(gesture.quiet(t + std::chrono::seconds(5))) << "a gesture ends once";
  EXPECT_FALSE(gesture.ends_at());
  // The gesture has ended, so the next scroll starts a new one even though it comes only 49 ms
  // later.
  EXPECT_EQ(gesture.scrolled(7, {0, 0}, t + milliseconds(300)), Phase::Started);
  EXPECT_EQ(gesture.scrolled(8, {0, 0}, t + milliseconds(310)), Phase::Started) << "another window's gesture";
}

// Touches remembers the window and last place of each touch under way, so that it can make up a
// cancel event the server did not send.
TEST(Xi2Input, TouchesTheWindowCanNoLongerFollowEndCancelled) {
  namespace xi2 = sys::window_shell::x11::xi2;
  using Phase = shell::TouchPhase;
  xi2::Touches touches;
  // Feeds one raw event in and reduces the answer to its phase; nothing means that the event was
  // swallowed.
  const auto event = [&](uint16_t type, uint32_t id, uint32_t window, double x, double y) {
    xcb_input_touch_begin_event_t t{};
    t.event_type = type;
    t.detail = id;
    t.event = window;
    t.event_x = int32_t(x * 65536);
    t.event_y = int32_t(y * 65536);
    const auto e = touches.event(t, shell::Instant{});
    return e ? std::optional(e->phase) : std::nullopt;
  };
  EXPECT_EQ(event(XCB_INPUT_TOUCH_BEGIN, 1, 10, 5, 5), Phase::Started);
  EXPECT_EQ(event(XCB_INPUT_TOUCH_BEGIN, 2, 11, 1, 1), Phase::Started);
  EXPECT_EQ(event(XCB_INPUT_TOUCH_UPDATE, 1, 10, 6, 7), Phase::Moved);
  EXPECT_EQ(event(XCB_INPUT_TOUCH_UPDATE, 3, 10, 0, 0), std::nullopt) << "a touch that never began here";

  // Ends the touches of window 10 alone and forgets them, which is why the second cancel below
  // comes back empty and later events for touch 1 are ignored.
  const std::vector<shell::WindowEvent> cancelled = touches.cancel(10, shell::Instant{});
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].kind, Kind::Touch);
  EXPECT_EQ(cancelled[0].phase, Phase::Cancelled);
  EXPECT_EQ(cancelled[0].touch_id, 1u);
  EXPECT_EQ((std::array{cancelled[0].x, cancelled[0].y}), (std::array{6.0, 7.0})) << "where it was last";
  EXPECT_TRUE(touches.cancel(10, shell::Instant{}).empty());

  EXPECT_EQ(event(XCB_INPUT_TOUCH_UPDATE, 1, 10, 8, 8), std::nullopt) << "what the server still says of it";
  EXPECT_EQ(event(XCB_INPUT_TOUCH_END, 1, 10, 8, 8), std::nullopt);
  EXPECT_EQ(event(XCB_INPUT_TOUCH_END, 2, 11, 1, 1), Phase::Ended) << "the other window's touch goes on";
}

TEST(WindowShell, SizesSaturateToWhatAServerHolds) {
  struct Case {
    uint64_t w, h;
    std::array<uint32_t, 2> want;
  };
  // Sides are clamped to 1 through 65535, as X sizes are 16 bits and may not be zero. The clamp
  // has to work on all 64 bits: 1 << 40 cut to 32 bits first would be 0 and end up as 1 instead of
  // 65535.
  const Case cases[] = {{640, 400, {640, 400}}, {0, 0, {1, 1}}, {70000, 20, {65535, 20}}, {1ull << 40, 1, {65535, 1}}};
  for (const Case& c : cases) EXPECT_EQ(shell::saturate_size(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(WindowShell, NewWindowsTakeTheirSizeOrTheDefaultSide) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    shell::WindowAttributes attributes;
    double scale;
    std::array<uint32_t, 2> want;
  };
  // Points are multiplied by the scale, so 200.4 at 2 is 400.8 and becomes 401, while the default
  // 800 by 600 and a physical size are taken unscaled. A side that is not a number, infinite or
  // negative falls back to its default by itself; a physical zero becomes 1 instead.
  const Case cases[] = {
      {"nothing asked", {}, 2, {800, 600}},
      {"points at scale 2", {.inner_size = std::array<float, 2>{320, 200.4f}}, 2, {640, 401}},
      {"physical wins", {.inner_size = std::array<float, 2>{1, 1}, .physical_inner_size = std::array<uint32_t, 2>{9, 7}}, 2, {9, 7}},
      {"not a number keeps the side", {.inner_size = std::array<float, 2>{nan, 300}}, 1, {800, 300}},
      {"infinite and negative", {.inner_size = std::array<float, 2>{inf, -5}}, 1, {800, 600}},
      {"beyond 16 bits", {.inner_size = std::array<float, 2>{1e9f, 0.2f}}, 1, {65535, 1}},
      {"a physical zero", {.physical_inner_size = std::array<uint32_t, 2>{0, 70000}}, 1, {1, 65535}},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::initial_size(c.attributes, c.scale), c.want) << c.name;
}

// Four bytes a pixel, all the same, so any one byte of a pixel tells which frame it came from.
std::vector<uint8_t> filled(uint32_t w, uint32_t h, uint8_t value) { return std::vector<uint8_t>(size_t(w) * h * 4, value); }

TEST(VirtualShell, PresentsCopyOnlyTheDamage) {
  shell::VirtualShell vs;
  auto id = vs.create_window({.physical_inner_size = std::array<uint32_t, 2>{8, 4}});
  ASSERT_TRUE(id);
  const auto a = filled(8, 4, 1), b = filled(8, 4, 2);
  // The image is given as data, width, height and bytes a row, 8 * 4 = 32. With no damage named,
  // all 32 pixels are copied.
  vs.present(*id, {a.data(), 8, 4, 32}, {});
  EXPECT_EQ(vs.window(*id)->copied_pixels, 32u);
  // Damage reaching past the image is cut to it; pixels outside keep the frame before.
  const shell::Rect damage[] = {{6, 3, 10, 10}};
  vs.present(*id, {b.data(), 8, 4, 32}, damage);
  // copied_pixels adds up over presents. The 10 by 10 damage at (6, 3) is cut to 2 by 1, so 32 + 2
  // = 34.
  EXPECT_EQ(vs.window(*id)->copied_pixels, 34u);
  EXPECT_EQ(vs.window(*id)->last_damage, (std::vector<shell::Rect>{{6, 3, 2, 1}}));
  const auto shown = vs.capture(*id);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(shown[(y * 8 + x) * 4], (y == 3 && x >= 6) ? 2 : 1) << x << "," << y;
  }
  // A frame of another size replaces the image whole, whatever damage it names.
  const auto c = filled(4, 4, 3);
  // The damage lies wholly outside a 4 by 4 image, so obeying it would copy nothing at all.
  vs.present(*id, {c.data(), 4, 4, 16}, damage);
  EXPECT_EQ(vs.capture(*id), c);
}

TEST(VirtualShell, EventsAreStampedAndAWakeCutsTheWaitShort) {
  shell::VirtualShell vs;
  auto id = *vs.create_window({.inner_size = std::array<float, 2>{100, 50}});
  EXPECT_EQ(vs.inner_size(id), (std::array<uint32_t, 2>{100, 50}));
  // Clamped like any other size, and reported as a Resized event that queues ahead of the pointer
  // event injected next.
  vs.request_inner_size(id, 0, 70000);
  vs.inject(id, {.kind = Kind::PointerMoved, .x = 3, .y = 4});
  std::vector<shell::ShellEvent> got;
  // A deadline of now collects what is queued without waiting.
  ASSERT_TRUE(vs.pump(got, shell::Clock::now()));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].event.kind, Kind::Resized);
  EXPECT_EQ(got[0].event.width, 1u);
  EXPECT_EQ(got[0].event.height, 65535u);
  // The event was injected without a time, so a timestamp other than the default shows that the
  // shell stamped it.
  EXPECT_NE(got[1].event.timestamp, shell::Instant{});
  EXPECT_EQ(vs.pointer(id), (std::array<double, 2>{3, 4}));

  // Emptied so that the check after the second pump sees just what that pump brought.
  got.clear();
  std::thread waker([&] {
    // Gives pump() time to be already waiting when the wake comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vs.wake();
  });
  const auto start = shell::Clock::now();
  ASSERT_TRUE(vs.pump(got, std::nullopt));  // would wait for ever without the wake
  waker.join();
  EXPECT_TRUE(got.empty());
  EXPECT_LT(shell::Clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
