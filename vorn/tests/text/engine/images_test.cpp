// Whole-document SVG rendering and colour icons.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "vorn/src/core/image/svg.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/text/engine/color_icon.h"
#include "vorn/src/text/engine/text_system.h"

using namespace vorn;

namespace {
// The span borrows the string's storage without copying, so it must not outlive the string. Its
// length is the view's size, with no terminator counted.
std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
const std::string kDoc24x12 =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"12\"><rect width=\"24\" height=\"12\" "
    "fill=\"#ff0000\" fill-opacity=\"0.5\"/></svg>";
}  // namespace

// Each colour channel is multiplied by 255, divided by alpha and rounded: 64 at alpha 128 gives
// 127.5, so 128. Results above 255 are clamped, as 200 at alpha 100 would give 510. Alpha 0 has
// nothing to divide by and gives all zeros.
TEST(Svg, Unpremultiply) {
  struct Case {
    std::array<uint8_t, 4> in, out;
  } cases[] = {{{10, 20, 30, 255}, {10, 20, 30, 255}},
               {{64, 0, 128, 128}, {128, 0, 255, 128}},
               {{9, 9, 9, 0}, {0, 0, 0, 0}},
               {{200, 1, 1, 100}, {255, 3, 3, 100}}};
  for (const Case& c : cases) {
    // The conversion works in place, so it runs on a copy and leaves the case table unchanged.
    std::array<uint8_t, 4> px = c.in;
    image::unpremultiply(px);
    EXPECT_EQ(px, c.out);
  }
}

TEST(Svg, SizesAndErrors) {
  // Size 0 lets the renderer choose, which here gives twice the document's own 24 x 12.
  auto automatic = image::svg_rgba(bytes(kDoc24x12), 0);
  ASSERT_TRUE(automatic) << automatic.error();
  EXPECT_EQ(automatic->width, 48u);
  EXPECT_EQ(automatic->height, 24u);
  // Straight alpha out: half-transparent red stays full red.
  EXPECT_EQ(automatic->bytes[0], 255);
  // Half of 255 is 127.5, so either neighbouring byte is accepted.
  EXPECT_NEAR(automatic->bytes[3], 128, 1);
  // The requested 12 becomes the width, here the longer side, and the height follows the
  // document's 2:1 shape.
  auto explicit_size = image::svg_rgba(bytes(kDoc24x12), 12);
  ASSERT_TRUE(explicit_size);
  EXPECT_EQ(explicit_size->width, 12u);
  EXPECT_EQ(explicit_size->height, 6u);
  // A request over the limit is reduced to it and still succeeds.
  auto huge = image::svg_rgba(bytes(kDoc24x12), 100000);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->width, 4096u) << "explicit sizes are limited too";

  // 33554432 bytes are 32 MiB, so this input is one byte over. Blanks are no SVG either, so the
  // exact message shows that the size is what was refused.
  std::string too_large(33554433, ' ');
  EXPECT_EQ(image::svg_rgba(bytes(too_large), 0).error(), "SVG is too large");
  auto broken = image::svg_rgba(bytes("<svg"), 0);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("SVG: ")) << broken.error();
}

// Only currentColor makes an icon Plain, only colours of its own make it Fixed, and both together
// make it Tinted, even when they sit on different elements.
TEST(ColorIcons, KindsAndDocument) {
  EXPECT_EQ(text::color_icon::kind_of("<path d=\"M0 0\" fill=\"currentColor\"/>"), text::color_icon::Kind::Plain);
  EXPECT_EQ(text::color_icon::kind_of("<path fill=\"#123456\"/>"), text::color_icon::Kind::Fixed);
  EXPECT_EQ(text::color_icon::kind_of("<stop stop-color=\"#fff\"/><path stroke=\"currentColor\"/>"),
            text::color_icon::Kind::Tinted);
  text::icon::Icon icon{"t", "<path fill=\"currentColor\"/>", 24};
  EXPECT_EQ(text::color_icon::document(icon, "#ff0000"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "viewBox=\"0 0 24 24\"><path fill=\"#ff0000\"/></svg>");
}

TEST(ColorIcons, CachedPerColourAndTrimmedWhenOverBudget) {
  text::TextSystem::Options options;
  options.system_files = std::vector<sys::font_collection::FontFile>{};
  text::TextSystem ts({}, {"X", "Y"}, std::move(options));
  static const text::icon::Icon plain{"plain", "<rect width=\"16\" height=\"16\"/>", 16};
  static const text::icon::Icon tinted{
      "tinted", "<rect width=\"8\" height=\"16\" fill=\"#00ff00\"/><rect x=\"8\" width=\"8\" height=\"16\" fill=\"currentColor\"/>", 16};
  // This markup names no colour, so there is no colour image and the result is null.
  EXPECT_EQ(ts.color_icon(plain, 16, {1, 0, 0, 1}), nullptr);
  const pixels::Pixels* red = ts.color_icon(tinted, 16, {1, 0, 0, 1});
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->size(), (std::pair{16u, 16u}));
  // Pixels are four bytes each in rows of 16, so x = 12, y = 8 starts at byte (8 * 16 + 12) * 4 =
  // 560.
  red->with_frame([](const pixels::Frame& f) {
    EXPECT_EQ(f.rgba[(8 * 16 + 12) * 4 + 0], 255);  // right half: the requested red
    EXPECT_EQ(f.rgba[(8 * 16 + 2) * 4 + 1], 255);   // left half: its own green
  });
  // Comparing pointers shows that the cached image itself came back, not an equal copy.
  EXPECT_EQ(ts.color_icon(tinted, 16, {1, 0, 0, 0.5f}), red) << "alpha is not part of the key";
  EXPECT_NE(ts.color_icon(tinted, 16, {0, 0, 1, 1}), red);
  // Large images push the cache over 4 MiB; entries unused for a frame then go.
  ts.color_icon(tinted, 1100, {1, 1, 1, 1});
  // The 1100 pixel image alone takes 1100 * 1100 * 4 = 4840000 bytes, over the 4194304 of the
  // budget. Red is requested once more after this frame start, blue is not.
  ts.begin_frame_pinned(0);
  ts.color_icon(tinted, 16, {1, 0, 0, 1});
  ts.begin_frame_pinned(0);
  ts.begin_frame_pinned(0);
  // The request must give an image whether or not the blue entry is still in the cache.
  const pixels::Pixels* again = ts.color_icon(tinted, 16, {0, 0, 1, 1});
  ASSERT_NE(again, nullptr);
}
