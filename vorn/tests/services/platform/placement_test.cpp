// Placing windows on the native screens (bottom-up coordinates) and reading their geometry back in
// the framework's top-left coordinates.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vorn/src/services/platform/placement.h"

namespace vorn::platform::native {
namespace {

namespace ui = sys::native_ui;

// An anchor is measured from the screen's whole frame, not from its visible part: the first case
// gives y = 900 - 120 - 460 = 320, where the visible top of 875 would give 295. The wanted
// rectangles are bottom-up, so y is the lower edge of the result.
TEST(OverlayRectOn, ChoosesTheScreenAndLaysTheFrameOut) {
  struct Case {
    const char* name;
    std::vector<ui::Screen> screens;
    // A screen owns its left and top edges but not its right and bottom ones. So x 1440 and y 1080
    // select the second screen, while x 3360 and y 0 lie on no screen and end on the primary.
    double px, py;
    windows::ScreenChoice choice;
    // Without a frame the fallback size is centred against the top edge: 100 x 50 on the second
    // screen gives x = 1440 + (1920 - 100) / 2 = 2350 and y = 1080 - 50 = 1030.
    std::optional<windows::Frame> frame;
    Fallback fallback;
    // Empty only for the case with no screens; an id that is not connected still gets a rectangle,
    // on the primary.
    std::optional<Rect> want;
    // Set only in the case whose pointer is off every screen, where the preferred display then
    // takes the place of the primary.
    bool prefer = false;
    uint32_t preferred = 0;
  };
  const ui::Screen primary{1, {0, 0, 1440, 900}, {0, 0, 1440, 875}};
  const ui::Screen right{2, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};
  const ui::Screen above{3, {0, 900, 1920, 1080}, {0, 900, 1920, 1080}};
  // 120 down from the top with no side margin. On the second screen that is x = 1440 + (1920 -
  // 540) / 2 = 2130 and y = 1080 - 120 - 460 = 500.
  const windows::Anchored card{120, 0, windows::Align::Centre, false};
  const Fallback card_size{540, 460};
  const Fallback small{100, 50};
  const Case cases[] = {
      {"primary, anchored centre", {primary}, 0, 0, windows::PrimaryScreen{}, card, card_size, Rect{450, 320, 540, 460}},
      {"id no longer connected", {primary, right}, 0, 0, windows::OnDisplay{9}, card, card_size, Rect{450, 320, 540, 460}},
      {"explicit display", {primary, right}, 0, 0, windows::OnDisplay{2}, card, card_size, Rect{2130, 500, 540, 460}},
      {"pointer on the left edge", {primary, right}, 1440, 500, windows::UnderPointer{}, std::nullopt, small,
       Rect{2350, 1030, 100, 50}},
      {"pointer on the right edge", {primary, right}, 3360, 500, windows::UnderPointer{}, std::nullopt, small,
       Rect{670, 850, 100, 50}},
      {"pointer on the bottom edge", {primary, right}, 2000, 0, windows::UnderPointer{}, std::nullopt, small,
       Rect{670, 850, 100, 50}},
      {"pointer on the top edge", {primary, right}, 2000, 1080, windows::UnderPointer{}, std::nullopt, small,
       Rect{2350, 1030, 100, 50}},
      {"off every screen, preferred display", {primary, right}, 5000, 5000, windows::UnderPointer{}, std::nullopt,
       small, Rect{2350, 1030, 100, 50}, true, 2},
      {"explicit frame, 1 x 1 minimum", {primary}, 0, 0, windows::PrimaryScreen{},
       windows::ExplicitFrame{10, 20, 0, -5}, card_size, Rect{10, 879, 1, 1}},
      {"fill", {primary, right}, 0, 0, windows::OnDisplay{2}, windows::Fill{}, card_size, Rect{1440, 0, 1920, 1080}},
      {"anchored left", {primary}, 0, 0, windows::PrimaryScreen{}, windows::Anchored{10, 20, windows::Align::Left, false},
       Fallback{300, 200}, Rect{20, 690, 300, 200}},
      {"anchored right from the bottom", {primary}, 0, 0, windows::PrimaryScreen{},
       windows::Anchored{10, 20, windows::Align::Right, true}, Fallback{300, 200}, Rect{1120, 10, 300, 200}},
      {"fallback size 0 x -3", {primary}, 0, 0, windows::PrimaryScreen{}, std::nullopt, Fallback{0, -3},
       Rect{719.5, 899, 1, 1}},
      {"screen above the primary", {primary, above}, 0, 0, windows::OnDisplay{3}, card, card_size,
       Rect{690, 1400, 540, 460}},
      {"no screens", {}, 0, 0, windows::PrimaryScreen{}, card, card_size, std::nullopt},
  };
  for (const Case& c : cases) {
    ui::reset();
    ui::server().screens = c.screens;
    ui::server().pointer_x = c.px;
    ui::server().pointer_y = c.py;
    EXPECT_EQ(overlay_rect_on(c.fallback, c.choice, c.frame, c.prefer, c.preferred), c.want) << c.name;
  }
}

TEST(WindowGeometry, ConvertsToTopLeftAndPlacesOnlyWhenTheFrameDiffers) {
  ui::reset();
  ui::server().screens = {{1, {0, 0, 1440, 900}, {0, 0, 1440, 875}}, {3, {0, 900, 1920, 1080}, {0, 900, 1920, 1050}}};
  auto window = ui::server().make_window(false);
  window->frame = {100, 1000, 400, 300};  // on the screen above the primary
  auto geometry = window_geometry(*window);
  ASSERT_TRUE(geometry);
  // The top-left origin is the primary's top edge at 900. The window's top is 1000 + 300 = 1300,
  // so y = 900 - 1300 = -400: negative means above the primary.
  EXPECT_EQ(geometry->frame, (FRect{100, -400, 400, 300}));
  EXPECT_EQ(geometry->visible, (FRect{0, -1050, 1920, 1050}));

  const auto request = windows::PlaceRequest::make(windows::PrimaryScreen{}, windows::Anchored{120, 0});
  // The request names the primary, so the window leaves the upper screen. The second, identical
  // call finds the frame already right, which is why the log holds a single entry.
  place_window(*window, request, 540, 460);
  EXPECT_EQ(window->frame, (Rect{450, 320, 540, 460}));
  place_window(*window, request, 540, 460);
  EXPECT_EQ(window->log, (std::vector<std::string>{"setFrame"}));

  // Converts to y = 900 - 120 - 460 = 320, the frame the window already has, so nothing is logged.
  set_window_frame(*window, {450, 120, 540, 460});  // the same frame, top-left
  EXPECT_EQ(window->log.size(), 1u);
  set_window_frame(*window, {0, 0, 10, 10});
  EXPECT_EQ(window->frame, (Rect{0, 890, 10, 10}));
}

}  // namespace
}  // namespace vorn::platform::native
