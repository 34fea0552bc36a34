// Interaction regions (the walk's last step): the hit boxes of nodes that take the pointer, the
// help regions of nodes and links with help text, drop targets and capture rectangles.
#include "vorn/src/engine/runtime/paint/regions.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "sys/paragraph/layout.h"

namespace vorn::runtime {

namespace regions {

// Nothing here restores the edge order, so a box outside its clip comes back inverted and callers
// must test the result with empty(). A box 0..10 against a clip 20..30 gives left 20 and right 10.
Rect intersect(const Rect& box, const Rect& clip) {
  auto lo = [](float b, float c) { return std::isnan(c) ? b : std::max(b, c); };
  auto hi = [](float b, float c) { return std::isnan(c) ? b : std::min(b, c); };
  return {lo(box[0], clip[0]), lo(box[1], clip[1]), hi(box[2], clip[2]), hi(box[3], clip[3])};
}

// The test is negated so that a NaN edge counts as empty too, along with zero-width and inverted
// rectangles.
bool empty(const Rect& r) { return !(r[0] < r[2] && r[1] < r[3]); }

// Inverts scaling about a fixed point. An edge pair 25..75 drawn at press 0.5 about origin 50 goes
// back to 0..100. A press within 0.00001 of 1 returns the box untouched.
Rect unpressed(const Rect& box, float press, std::array<float, 2> origin) {
  if (!(std::fabs(press - 1) > 0.00001f)) return box;
  return {(box[0] - origin[0]) / press + origin[0], (box[1] - origin[1]) / press + origin[1],
          (box[2] - origin[0]) / press + origin[0], (box[3] - origin[1]) / press + origin[1]};
}

}  // namespace regions

regions::Rect Runtime::hit_screen_rect(size_t i, const regions::Rect& rect) const {
  // The turn number is one-based and 0 means the node is not turned, hence the minus one at the
  // lookup. An unturned node's rectangle is returned as it came.
  const uint32_t in_turn = i < paint.inherited.size() ? paint.inherited[i].turn : 0;
  if (in_turn == 0 || in_turn > paint.turns.size()) return rect;
  const float s = window.pixel_scale;
  // The turn works in device pixels, so the rectangle is scaled up for it and the bounding box of
  // the turned shape is scaled back to points.
  const auto b = turn::Turn::bbox(paint.turns[in_turn - 1], {rect[0] * s, rect[1] * s, rect[2] * s, rect[3] * s});
  return {b[0] / s, b[1] / s, b[2] / s, b[3] / s};
}

namespace paint {

namespace {

using regions::Rect;

// Whether the node takes the pointer: a pointer region, a handler of pointer input, a canvas
// gesture handler, a text input, focusable or selectable, or part of the window's drag region.
bool takes_pointer(const types::Node& n) {
  if (n.pointer_region || n.input || std::string_view(n.role) == "textbox" || n.drag_region != 0) return true;
  if (n.focus && n.focus->focusable) return true;
  if (n.text && n.text->selectable) return true;
  if (!n.handlers.present()) return false;
  const auto& h = *n.handlers;
  const auto* c = h.canvas_input.get();
  return h.press || h.double_press || h.secondary_press || h.hover || h.hover_change || h.pointer_move_local ||
         h.drag || h.drag_out || h.modal || (c && (c->wheel || c->magnify || c->rotate || c->smart_magnify));
}

// Help marked as standing for cut-off text shows only while the node's text overflows its
// content box.
bool help_shows(const types::Node& n, float s) {
  // Help without this mark is shown regardless of how the text fits.
  if (!n.cold->cold_flags[0]) return true;
  if (!n.text || !n.text->fade_out || !n.text_layout) return false;
  const float room = std::max(n.layout_result[6] - n.layout_result[8] - n.layout_result[10], 0.0f) * s;
  // Half a device pixel of slack keeps rounding from counting as overflow: with room 100, a width
  // of 100.4 shows no help and 100.6 does.
  return n.text_layout->width() > room + 0.5f;
}

}  // namespace

// The four lists are cleared together because help regions and drop targets hold positions in
// hit_boxes, which would point at the wrong entries if only some lists were emptied.
void reset_regions(Runtime& rt) {
  rt.regions.hit_boxes.clear();
  rt.help.regions.clear();
  rt.regions.drop_targets.clear();
  rt.regions.capture_rects.clear();
}

void record_regions(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  // Taken before anything is pushed, so the help and drop entries below name the node's first hit
  // box. A node that adds no hit box still records this position.
  const size_t hit_index = rt.regions.hit_boxes.size();
  const bool live = !node.inert && !rt.subtree_exiting(w.index) && !rt.behind_modal(w.index) && w.on_screen &&
                    w.effective_opacity > 0.001f;
  if (!live) return;

  const Rect box = w.mapped;
  // The inherited screen clip is in device pixels while regions are in points, hence the division.
  // A root has no parent clip and uses the unbounded one.
  const auto& sc = w.received.screen_clip;
  const Rect clip = node.parent ? Rect{sc[0] / pass.s, sc[1] / pass.s, sc[2] / pass.s, sc[3] / pass.s}
                                : Rect(types::Inh::kUnbounded);
  const bool links = node.text && !node.text->rare->links.empty();

  if (takes_pointer(node)) {
    float press = 1;
    if (node.handlers.present() && node.handlers->press_scale)
      if (auto v = paint_content::animated<float>(rt.motion.scene, node.id, PaintProp::PressScale)) press = *v;
    // The press scale is removed before clipping. Clipping first would scale the clip's edges
    // along with the box.
    const Rect steady = regions::unpressed(box, press, w.mapped_origin);
    const Rect clipped = regions::intersect(steady, clip);
    // In text that has links but cannot be selected, only the links take the pointer, not the
    // space around them.
    if (links && !node.text->selectable) {
      for (const auto& [k, link] : rt.link_boxes(w.index, steady)) {
        const Rect r = regions::intersect(link, clipped);
        if (!regions::empty(r)) rt.regions.hit_boxes.push_back({node.id, r});
      }
    } else {
      // Pushed even when clipping leaves nothing, so this node's hit_index still names its own
      // entry.
      rt.regions.hit_boxes.push_back({node.id, clipped});
    }
    if (reads::capture_mark(node) == 1 && !regions::empty(clipped))
      rt.regions.capture_rects.push_back(rt.hit_screen_rect(w.index, clipped));
  }

  // Help and drop regions follow the drawn box, press scale kept.
  const Rect shown = regions::intersect(box, clip);
  if (node.cold->help && help_shows(node, pass.s) && !regions::empty(shown))
    rt.help.regions.push_back({shown, node.id, hit_index, help::Kind::Node, 0});
  if (links) {
    const auto& list = node.text->rare->links;
    const bool any_help = std::any_of(list.begin(), list.end(), [](const auto& l) { return l.help.has_value(); });
    // Link boxes are worked out a second time only if some link has help, here from the drawn box
    // instead of the steady one.
    if (any_help) {
      for (const auto& [k, link] : rt.link_boxes(w.index, box)) {
        if (k >= list.size() || !list[k].help) continue;
        const Rect r = regions::intersect(link, shown);
        if (!regions::empty(r)) rt.help.regions.push_back({r, node.id, hit_index, help::Kind::Link, k});
      }
    }
  }
  if (node.handlers.present() && node.handlers->drop && !regions::empty(shown))
    rt.regions.drop_targets.push_back({shown, node.id, hit_index});
}

}  // namespace paint
}  // namespace vorn::runtime
