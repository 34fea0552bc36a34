#include "vorn/src/engine/runtime/selection/highlight.h"

#include <algorithm>
#include <cmath>

#include "sys/paragraph/layout.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime::selectable {
namespace {

using render::Instance;
using render::Vec4;

constexpr size_t kWindow = 256;  // instances searched for a neighbour, newest first

// A NaN from the new box gives way to the neighbour's value.
float lower(float neighbour, float box) { return std::isnan(box) ? neighbour : std::min(neighbour, box); }
float upper(float neighbour, float box) { return std::isnan(box) ? neighbour : std::max(neighbour, box); }

bool rounded(const Instance& i) { return i.kind() == render::kind::ROUNDED; }
bool visible_other(const Instance& i, const Vec4& colour) { return rounded(i) && i.fill != colour && i.fill[3] > 0; }
float overlap(const Instance& i, const Vec4& n) {
  return std::min(i.rect[1] + i.rect[3], n[1] + n[3]) - std::max(i.rect[1], n[1]);
}

std::vector<Vec4> placed(const sys::paragraph::Layout& layout, size_t start, size_t end, const HighlightPaint& p) {
  std::vector<Vec4> out;
  if (start >= end) return out;
  for (const text::cursor::LineBox& b : text::cursor::range_boxes(layout, uint32_t(start), uint32_t(end), true)) {
    out.push_back({p.origin[0] + float(b.box.x0) * p.zoom, p.origin[1] + float(b.box.y0) * p.zoom,
                   float(b.box.x1 - b.box.x0) * p.zoom, float(b.box.y1 - b.box.y0) * p.zoom});
  }
  return out;
}

}  // namespace

void push_selection_boxes(std::vector<Instance>& instances, const std::vector<Vec4>& boxes, const HighlightPaint& p) {
  const float radius = 2 * p.pixel_scale * p.zoom;
  const float reach = 40 * p.pixel_scale * p.zoom;
  const auto push = [&](const Vec4& rect) {
    instances.push_back(paint_helpers::rect_inst(rect, p.colour, p.clip, p.fades, radius));
  };
  for (const Vec4& n : boxes) {
    const float right = n[0] + n[2], bottom = n[1] + n[3];
    const size_t from = instances.size() > kWindow ? instances.size() - kWindow : 0;
    bool done = false;
    // Join the same style's highlight on this line.
    for (size_t k = instances.size(); k-- > from && !done;) {
      Instance& i = instances[k];
      if (!rounded(i) || i.fill != p.colour || i.clip != p.clip || i.radii != Vec4{radius, radius, radius, radius}) continue;
      const float gap = n[0] - (i.rect[0] + i.rect[2]);
      if (!(gap >= -1 && gap <= reach) || !(overlap(i, n) > 0.6f * std::min(i.rect[3], n[3]))) continue;
      const float top = lower(i.rect[1], n[1]), low = upper(i.rect[1] + i.rect[3], bottom);
      const bool blocked = std::any_of(instances.begin() + ptrdiff_t(k) + 1, instances.end(),
                                       [&](const Instance& later) { return visible_other(later, p.colour); });
      if (!blocked) {
        i.rect[1] = top;
        i.rect[3] = low - top;
        // The band reaches the farther right edge: a box ending inside it never shrinks it.
        i.rect[2] = upper(i.rect[0] + i.rect[2], right) - i.rect[0];
      } else {
        // Something of another colour was drawn over the band: continue it in a rectangle of its
        // own from the band's right edge, leaving the band where it is.
        const float x = lower(i.rect[0] + i.rect[2], n[0]);
        push({x, top, right - x, low - top});
      }
      done = true;
    }
    // A selection starting inside a chip is highlighted from the chip's left edge.
    for (size_t k = instances.size(); k-- > from && !done;) {
      const Instance& i = instances[k];
      if (!visible_other(i, p.colour)) continue;
      if (!(i.rect[0] < n[0] && i.rect[0] >= n[0] - reach && i.rect[0] + i.rect[2] > n[0])) continue;
      if (!(i.rect[3] <= 1.8f * n[3]) || !(overlap(i, n) > 0.6f * n[3])) continue;
      const float top = lower(i.rect[1], n[1]);
      push({i.rect[0], top, right - i.rect[0], upper(i.rect[1] + i.rect[3], bottom) - top});
      done = true;
    }
    if (!done) push(n);
  }
}

void push_selection(std::vector<Instance>& instances, const sys::paragraph::Layout& layout, size_t start, size_t end,
                    const HighlightPaint& paint) {
  push_selection_boxes(instances, placed(layout, start, end, paint), paint);
}

void push_field_selection(std::vector<Instance>& instances, const sys::paragraph::Layout& layout, size_t start,
                          size_t end, const HighlightPaint& paint) {
  const float radius = 2 * paint.pixel_scale * paint.zoom;
  for (const Vec4& n : placed(layout, start, end, paint))
    instances.push_back(paint_helpers::rect_inst(n, paint.colour, paint.clip, paint.fades, radius));
}

}  // namespace vorn::runtime::selectable
