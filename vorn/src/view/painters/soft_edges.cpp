/*
 * Tests each side in turn and stops at the first fading one that the box reaches.
 */
#include "vorn/src/view/painters/soft_edges.h"

#include <cmath>

namespace vorn::runtime::soft_edges {

bool in_fade(const render::Vec4& box, const render::Vec4& clip, const render::Vec4& fades,
             const render::Vec4& fade_rect) {
  const float l = std::fabs(fades[0]), t = std::fabs(fades[1]), r = std::fabs(fades[2]), b = std::fabs(fades[3]);
  // With the fade rect starting at 0 and a width of 10, a box starting at 10 is outside, one at 9
  // inside unless it ends at or before the clip's edge.
  if (l != 0.0f && box[0] < fade_rect[0] + l && box[2] > clip[0]) return true;
  if (t != 0.0f && box[1] < fade_rect[1] + t && box[3] > clip[1]) return true;
  if (r != 0.0f && box[2] > fade_rect[2] - r && clip[2] > box[0]) return true;
  if (b != 0.0f && box[3] > fade_rect[3] - b && clip[3] > box[1]) return true;
  return false;
}

}  // namespace vorn::runtime::soft_edges
