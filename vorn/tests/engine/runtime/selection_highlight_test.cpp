// The selection highlight's rectangles: joined along a line, continued past something drawn over
// the band, widened to a chip the selection starts in, kept apart otherwise.
#include <gtest/gtest.h>

#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/engine/runtime/selection/highlight.h"

namespace vorn::runtime::selectable {
namespace {

using render::Instance;
using render::Vec4;

const Vec4 kBlue{0, 0, 0.4f, 0.4f};

// Scale 2 makes points and device pixels differ, so a distance or radius left unscaled would fail
// a case below.
HighlightPaint at_scale_2() {
  HighlightPaint p;
  p.colour = kBlue;
  p.pixel_scale = 2;
  return p;
}

// Keeps the list's order and drops colour and radii, so the comparisons below check geometry
// alone.
std::vector<Vec4> rects(const std::vector<Instance>& list) {
  std::vector<Vec4> out;
  for (const Instance& i : list) out.push_back(i.rect);
  return out;
}

Instance fill(const Vec4& rect, const Vec4& colour) { return paint_helpers::rect_inst(rect, colour, render::UNCLIPPED, {}, 0); }

TEST(SelectionHighlight, BoxesOfOneLineJoinAndOthersStayApart) {
  const HighlightPaint p = at_scale_2();
  // Rectangles are x, y, width and height in device pixels. In the gap case the first box ends at
  // 20 and the next starts at 101: 81 pixels, one more than 40 points at scale 2, so they stay
  // apart. In the chip case the box 20..60 is widened left to the chip's edge at 5, giving a width
  // of 55.
  const struct {
    const char* name;
    std::vector<Instance> before;
    std::vector<Vec4> boxes;
    std::vector<Vec4> after;
  } cases[] = {
      {"one line, two elements", {}, {{10, 0, 50, 20}, {70, 0, 30, 20}}, {{10, 0, 90, 20}}},
      {"a box ending inside the band never shrinks it", {}, {{10, 0, 50, 20}, {59.5f, 0, 0.25f, 20}}, {{10, 0, 50, 20}}},
      {"an overlap of one pixel joins", {}, {{10, 0, 50, 20}, {59, 0, 10, 20}}, {{10, 0, 59, 20}}},
      {"a gap beyond 40 points", {}, {{10, 0, 10, 20}, {101, 0, 10, 20}}, {{10, 0, 10, 20}, {101, 0, 10, 20}}},
      {"the next line", {}, {{10, 0, 50, 20}, {10, 20, 50, 20}}, {{10, 0, 50, 20}, {10, 20, 50, 20}}},
      {"a chip the selection starts in", {fill({5, 0, 30, 20}, {1, 0, 0, 1})}, {{20, 0, 40, 20}}, {{5, 0, 30, 20}, {5, 0, 55, 20}}},
      {"a transparent rectangle is no chip", {fill({5, 0, 30, 20}, {1, 0, 0, 0})}, {{20, 0, 40, 20}}, {{5, 0, 30, 20}, {20, 0, 40, 20}}},
  };
  for (const auto& c : cases) {
    std::vector<Instance> list = c.before;
    push_selection_boxes(list, c.boxes, p);
    EXPECT_EQ(rects(list), c.after) << c.name;
  }
  // Something of another colour drawn over the band: the band stays, its continuation starts at
  // the band's right edge; a transparent one blocks nothing.
  for (const float alpha : {1.0f, 0.0f}) {
    std::vector<Instance> list;
    push_selection_boxes(list, {{10, 0, 50, 20}}, p);
    // The red rectangle covers 30..50 of the band 10..60. When it is opaque, the box 70..100
    // becomes a new rectangle from 60, width 40; when transparent, the band itself grows to width
    // 90 and keeps its place in the list.
    list.push_back(fill({30, 0, 20, 20}, {1, 0, 0, alpha}));
    push_selection_boxes(list, {{70, 0, 30, 20}}, p);
    if (alpha > 0) {
      EXPECT_EQ(rects(list), (std::vector<Vec4>{{10, 0, 50, 20}, {30, 0, 20, 20}, {60, 0, 40, 20}}));
    }
    else EXPECT_EQ(rects(list), (std::vector<Vec4>{{10, 0, 90, 20}, {30, 0, 20, 20}}));
  }
  std::vector<Instance> list;
  push_selection_boxes(list, {{10, 0, 50, 20}}, p);
  EXPECT_EQ(list[0].radii, (Vec4{4, 4, 4, 4})) << "2 points at scale 2";
  // The same two boxes join in the first case of the table, so the colour is what keeps them apart
  // here.
  HighlightPaint other = p;
  other.colour = {0.4f, 0, 0, 0.4f};
  push_selection_boxes(list, {{70, 0, 30, 20}}, other);
  EXPECT_EQ(list.size(), 2u) << "another colour never joins";
}

}  // namespace
}  // namespace vorn::runtime::selectable
