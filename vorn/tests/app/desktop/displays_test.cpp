/*
 * Builds virtual desktops from small JSON scripts and checks what they report, where they place
 * windows and how pixels turn into points. Most tests go through read(), which parses a script and
 * yields a desktop, while the error cases call from_script_sized directly to see its message.
 * Frames in a script are in points, and a display's scale turns them into pixels. The expected
 * numbers therefore depend on both the frame and the scale, which is 2 in read() unless a display
 * names its own.
 */
#include "vorn/src/app/desktop/displays.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using vorn::desktop::displays::Placed;
using vorn::desktop::displays::VirtualDesktop;
using nlohmann::json;
namespace windows = vorn::windows;

// The text must be valid JSON, since json::parse throws otherwise. A script that is refused fails
// the test and yields an empty desktop, so the error result is never dereferenced.
VirtualDesktop read(const std::string& text, double scale = 2) {
  const json script = json::parse(text);
  auto d = VirtualDesktop::from_script_sized(&script, std::nullopt, scale);
  EXPECT_TRUE(d) << text;
  return d ? *d : VirtualDesktop{};
}

TEST(VirtualDesktop, ScriptDisplaysAndTheirErrors) {
  // No displays in the script: one default display, 1920 by 1080 pixels at the run's scale.
  for (const char* text : {"[]", "{}", R"({"events": []})"}) {
    auto d = read(text);
    ASSERT_EQ(d.displays_.size(), 1u);
    EXPECT_EQ(d.displays_[0], (vorn::desktop::displays::VirtualDisplay{{0, 0, 960, 540}, 2, 1, true}));
    EXPECT_FALSE(d.pointer);
  }
  // At scale 1 pixels and points coincide, so the requested 800 comes back unchanged.
  auto sized = VirtualDesktop::from_script_sized(nullptr, std::array<double, 2>{800, 600}, 1);
  EXPECT_EQ(sized->displays_[0].frame.width, 800);

  // The first display leaves out id and scale and gets 1, from its position, and the default 2.
  // Marking the second as primary leaves the first unmarked.
  auto two = read(R"({"displays": [{"frame": [0, 0, 1440, 900]}, {"frame": [1440, 0, 800, 600], "scale": 1,
                      "id": 7, "primary": true}], "pointer": [1500, 10]})");
  ASSERT_EQ(two.displays_.size(), 2u);
  EXPECT_EQ(two.displays_[0].id, 1u);
  EXPECT_EQ(two.displays_[0].scale, 2);
  EXPECT_FALSE(two.displays_[0].primary);
  EXPECT_EQ(two.displays_[1].id, 7u);
  EXPECT_EQ(two.pointer, (std::array<double, 2>{1500, 10}));

  // Leaving "displays" out gives the default display, but an empty array or null is an error.
  // Messages count displays from 0, and a string such as "1" is not converted to a number.
  const std::pair<const char*, const char*> errors[] = {
      {R"({"displays": []})", "script: \"displays\" is empty"},
      {R"({"displays": null})", "script: \"displays\" must be an array"},
      {R"({"displays": [{"frame": [0, 0, 0, 10]}]})", "script: display 0 needs \"frame\": [x, y, width, height]"},
      {R"({"displays": [{"frame": [0, 0, 9, 10]}, 5]})", "script: display 1 needs \"frame\": [x, y, width, height]"},
      {R"({"displays": [{"frame": [0, 0, 9, 10], "scale": -1}]})", "script: display 0 \"scale\" must be a number above 0"},
      {R"({"pointer": [1, 2, 3]})", "script: \"pointer\" must be [x, y]"},
      {R"({"pointer": ["1", 2]})", "script: \"pointer\" must be [x, y]"},
  };
  for (auto [text, message] : errors) {
    const json script = json::parse(text);
    EXPECT_EQ(VirtualDesktop::from_script_sized(&script, std::nullopt, 2).error(), message) << text;
  }
}

TEST(VirtualDesktop, PlacingReadsTheRequestedScreen) {
  // Neither display is marked primary, so requests for the primary screen land on the first.
  auto d = read(R"({"displays": [{"frame": [0, 0, 1440, 900]}, {"frame": [1440, 0, 800, 600], "id": 7}],
                    "pointer": [1500, 10]})");
  auto request = [](windows::ScreenChoice screen, std::optional<windows::Frame> frame) {
    // The resolved screen is deliberately other than the requested one: placing reads the latter.
    return windows::PlaceRequest{windows::PrimaryScreen{}, screen, frame};
  };
  // Results read display, x, y, width, height. Centring gives (1440 - 540) / 2 = 450, and with no
  // frame the window is centred at the top edge. Display 9 does not exist, so the first is used:
  // (1440 - 200) / 2 = 620. The right-aligned case measures from the bottom: x is 1440 - 100 - 20
  // = 1320 and y is 900 - 50 - 10 = 840. A width or height of 0 becomes 1.
  struct Case {
    windows::PlaceRequest request;
    // The window's own size, which Fill and an explicit frame override.
    float w, h;
    Placed want;
  } cases[] = {
      {request(windows::PrimaryScreen{}, windows::Anchored{120, 0, windows::Align::Centre, false}), 540, 460,
       {1, 450, 120, 540, 460}},
      {request(windows::OnDisplay{7}, std::nullopt), 200, 100, {7, 1440 + 300, 0, 200, 100}},
      {request(windows::OnDisplay{9}, std::nullopt), 200, 100, {1, 620, 0, 200, 100}},
      {request(windows::UnderPointer{}, windows::Fill{}), 1, 1, {7, 1440, 0, 800, 600}},
      {request(windows::PrimaryScreen{}, windows::ExplicitFrame{5, 6, 0, 30}), 9, 9, {1, 5, 6, 1, 30}},
      {request(windows::PrimaryScreen{}, windows::Anchored{10, 20, windows::Align::Right, true}), 100, 50,
       {1, 1320, 840, 100, 50}},
      {request(windows::PrimaryScreen{}, std::nullopt), 2000, 0, {1, -280, 0, 2000, 1}},  // hangs over both edges
  };
  for (const Case& c : cases) EXPECT_EQ(d.place(c.request, c.w, c.h), c.want) << c.want.x;
  // Following the pointer without one in the script lands on the primary display.
  auto plain = read(R"({"displays": [{"frame": [0, 0, 100, 100]}, {"frame": [100, 0, 100, 100], "primary": true}]})");
  EXPECT_EQ(plain.place(request(windows::UnderPointer{}, std::nullopt), 10, 10).display, 2u);
}

TEST(VirtualDesktop, PixelsTurnIntoPointsOnTheDisplayBeneath) {
  // Pixel rectangles [0, 2880) and [1440, 2240) overlap; (1500, 10) read as points lies on the second.
  auto d = read(R"({"displays": [{"frame": [0, 0, 1440, 900]}, {"frame": [1440, 0, 800, 600], "scale": 1}]})");
  EXPECT_EQ(d.display_at(vorn::desktop::displays::PixelPoint{1500, 10}).frame.x, 1440);
  EXPECT_EQ(d.display_at(vorn::desktop::displays::PixelPoint{100, 10}).frame.x, 0);
  EXPECT_EQ(d.display_at(std::nullopt).frame.x, 0);
  // The first display has scale 2, so both coordinates are halved; the next point lies on the
  // display with scale 1 and stays as it is.
  EXPECT_EQ(d.to_points(100, 10), (std::array<float, 2>{50, 5}));
  EXPECT_EQ(d.to_points(1500, 10), (std::array<float, 2>{1500, 10}));
  // Without a point the window is centred on the first display: (1440 - 101) / 2 = 669.5 becomes
  // 670, and (900 - 100) / 2 = 400.
  EXPECT_EQ(d.open_at(std::nullopt, 101, 100), (Placed{1, 670, 400, 101, 100}));
  auto shown = d.displays();
  ASSERT_EQ(shown.size(), 2u);
  // Sizes are reported in pixels, so 1440 by 900 points at scale 2 become 2880 by 1800. The
  // primary flag stays false even though placing falls back to this display.
  EXPECT_EQ(shown[0], (windows::Display{"headless", 1, 0, 0, 2880, 1800, 2, false}));
  EXPECT_EQ(shown[1], (windows::Display{"headless", 2, 1440, 0, 800, 600, 1, false}));
  EXPECT_EQ(vorn::tooling::app_id(), std::nullopt);
}

}  // namespace
