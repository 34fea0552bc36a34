// The drawn window frame: which caption buttons show, their colours, and glyphs on device pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/view/caption/caption.h"

namespace vorn::titlebar::caption {
namespace {

// Builds caption bars from a CaptionState and checks the element tree and the glyph strokes that
// come out. The state decides which buttons show and what they are labelled, while the scale
// decides how glyph sizes are rounded to whole device pixels. The last test checks the corner
// helper, which takes pixels and gives points.
const color::Color kInk{0, 0, 0, 1};

// Throws when the index is out of range or the operation is not a stroke, so a wrong glyph fails
// the test instead of reading something else.
const shape::Stroke& stroke(const shape::Shape& s, size_t i) { return std::get<shape::Stroke>(s.ops.at(i)); }

TEST(CaptionFrame, GlyphsSitOnDevicePixelsAtScalesTwoAndOneAndAHalf) {
  struct Case {
    float scale;
    float glyph_points, line_points, offset_points;
  };
  // Scale 2: a 20-pixel glyph with 2-pixel lines; 1.5: 15 pixels, 2-pixel lines, offset
  // floor((69 - 15) / 2) = 27 pixels, 18 points.
  const Case cases[] = {{2, 10, 1, 18}, {1.5f, 10, 2 / 1.5f, 18}};
  for (const Case& c : cases) {
    CaptionState state{.height = 32, .minimizable = true, .maximizable = true};
    const el::El framed = frame(el::group().key("view"), state, kInk, false, c.scale);
    // The content comes first and the caption bar second; within the bar, close is the last of the
    // three buttons.
    ASSERT_EQ(framed.children_.size(), 2u);
    EXPECT_EQ(framed.key_, "vorn-frame");
    EXPECT_EQ(framed.children_[0].key_, "view");
    const el::El& bar = framed.children_[1];
    EXPECT_EQ(bar.key_, "vorn-caption");
    ASSERT_EQ(bar.children_.size(), 3u);
    const el::El& close = bar.children_[2];
    EXPECT_EQ(close.key_, "vorn-caption-close");
    EXPECT_STREQ(close.role, "button");
    ASSERT_EQ(close.children_.size(), 1u);

    const shape::Shape x = glyph(state, CaptionButton::Close, kInk, c.scale);
    ASSERT_EQ(x.ops.size(), 2u);
    EXPECT_EQ(stroke(x, 0).points.back(), (shape::Point{c.glyph_points, c.glyph_points})) << c.scale;
    // The close glyph's lines are 1.05 times the usual width: 1.05 points at scale 2, and 1.4
    // points at scale 1.5.
    EXPECT_FLOAT_EQ(stroke(x, 0).width, c.line_points * 1.05f) << c.scale;
    // At scale 2 the button is 92 pixels wide and the glyph 20, so the offset is 36 pixels, or 18
    // points.
    const float g = std::round(10 * c.scale), w = std::round(46 * c.scale);
    EXPECT_FLOAT_EQ(std::floor((w - g) / 2) / c.scale, c.offset_points) << c.scale;
  }
}

TEST(CaptionFrame, ButtonsShownAndTheirStates) {
  EXPECT_EQ(shown_buttons({}), std::vector<CaptionButton>{CaptionButton::Close});
  const CaptionState only_min{.height = 30, .minimizable = true};
  // Minimizing alone still shows all three buttons, so maximize is present even though the window
  // can't use it.
  EXPECT_EQ(shown_buttons(only_min).size(), 3u);
  const el::El max = caption_button(only_min, CaptionButton::Maximize, kInk, 46, 30, 2);
  EXPECT_EQ(max.label_, "Maximize");
  const shape::Shape dimmed = glyph(only_min, CaptionButton::Maximize, color::Color{0, 0, 0, 92.0f / 255}, 2);
  EXPECT_EQ(dimmed.ops.size(), 1u);
  EXPECT_TRUE(stroke(dimmed, 0).closed);

  CaptionState restore{.height = 30, .maximized = true, .maximizable = true};
  // The label follows the maximized state, though the button asked for is still Maximize.
  EXPECT_EQ(caption_button(restore, CaptionButton::Maximize, kInk, 46, 30, 2).label_, "Restore");
  const shape::Shape two = glyph(restore, CaptionButton::Maximize, kInk, 2);
  ASSERT_EQ(two.ops.size(), 2u) << "the front square, then the visible part of the back one";
  EXPECT_TRUE(stroke(two, 0).closed);
  EXPECT_FALSE(stroke(two, 1).closed);

  CaptionState hidden{.height = 30, .hide_buttons = true};
  // With the buttons hidden there is no bar at all, and the content is the single child.
  EXPECT_EQ(frame(el::group(), hidden, kInk, true, 2).children_.size(), 1u);
}

TEST(CaptionFrame, RoundedCornersGiveFivePointsEachAndSharpOnesOne) {
  const auto pts = rounded({Corner{{0, 0}, 2}, Corner{{10, 0}, 0}, Corner{{10, 10}, 2}, Corner{{0, 10}, 0}}, 2);
  // Two rounded corners of five points and two sharp ones of one give 5 + 1 + 5 + 1. Scale 2
  // halves the input, so radius 2 starts one point down and x = 10 becomes 5.
  ASSERT_EQ(pts.size(), 12u);
  EXPECT_NEAR(pts[0].x, 0, 1e-6);  // 180°: the arc starts on the left edge
  EXPECT_NEAR(pts[0].y, 1, 1e-6);
  EXPECT_EQ(pts[5], (shape::Point{5, 0}));
}

}  // namespace
}  // namespace vorn::titlebar::caption
