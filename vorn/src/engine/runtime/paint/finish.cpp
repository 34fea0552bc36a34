// Effect slot (walk step 19), element content and finishing (step 21).
#include "vorn/src/engine/runtime/paint/finish.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/fades.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/view/painters/paint_slots.h"
#include "sys/paragraph/layout.h"

namespace vorn::runtime::paint {

namespace {

// max and min where a NaN side yields the other.
float max_num(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
float min_num(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

}  // namespace

// Insets the box to the content area, decides whether the line overflows it, then intersects the
// area with the node's clip. Since a NaN side yields the other in that intersection, a NaN clip
// edge leaves the content edge in force.
LineClip line_clip(const LineInputs& in) {
  const float k = in.L * in.s;
  const float pl = in.padding[0] * k, pt = in.padding[1] * k, pr = in.padding[2] * k, pb = in.padding[3] * k;
  float cx0 = in.box[0] + pl, cx1 = in.box[2] - pr;
  const float cy0 = in.box[1] + pt, cy1 = in.box[3] - pb;
  const float available = in.drawn_width - pl - pr;
  // Measured at the window scale without the layer scale, to match `line_width`. A layout width of
  // 100 with paddings of 10 and s = 2 gives 160.5, so a line of 160 fits despite rounding.
  const float room = std::max(in.layout_width - in.padding[0] - in.padding[2], 0.0f) * in.s + 0.5f;
  const float wide = in.line_width * in.L;
  const float shown = std::isnan(available) ? cx1 - cx0 : std::max(cx1 - cx0, available);
  // Both tests must hold: the line exceeds its laid-out room and also the width shown now. A box
  // drawn wider than its layout therefore doesn't cut a line that currently fits in it.
  const bool overflows = in.line_width > room && wide > shown + 0.5f * in.L;
  // A fitting line gets its right edge pushed out to its full width, so a box drawn narrower than
  // its layout doesn't trim it. The node's clip still applies below.
  if (!overflows) cx1 = std::max(cx1, cx0 + (std::isnan(available) ? wide : std::max(available, wide)));

  LineClip out{{max_num(in.clip[0], cx0), max_num(in.clip[1], cy0), min_num(in.clip[2], cx1), min_num(in.clip[3], cy1)},
               in.fades, in.fade_rect};
  if (overflows && in.fade) {
    // Font size 13, length 1.5 and k = 2 give a 39 pixel ramp; a content box only 30 pixels wide
    // caps it at 30.
    const float fw = std::min(in.font_size * in.fade_length * k, std::max(cx1 - cx0, 0.0f));
    if (fw != 0) {
      // End-aligned text runs out at its start, so the left edge fades instead of the right.
      if (in.end_aligned) merge_fade(out.fades, out.fade_rect, 0, fw, cx0);
      else merge_fade(out.fades, out.fade_rect, 2, fw, cx1);
    }
  }
  return out;
}

// The two start indices serve different passes: fades are overwritten from `first_box`, corners
// from `first`. Records between them get corners but keep the fade they were pushed with.
void finish_records(std::span<render::Instance> records, size_t first, size_t first_box, const render::Words& fade,
                    const std::optional<LineClip>& line, const std::optional<render::Vec4>& rounded_radii) {
  std::optional<render::Words> line_fade;
  for (size_t k = first_box; k < records.size(); ++k) {
    render::Instance& r = records[k];
    if (line && r.kind() == render::kind::GLYPH) {
      // Packed at the first glyph and reused for the rest, so a node without glyphs never pays for
      // it.
      if (!line_fade) line_fade = render::pack_fade(line->fades, line->fade_rect, line->clip);
      r.clip = line->clip;
      r.fade = *line_fade;
    } else {
      r.fade = fade;
    }
  }
  if (rounded_radii)
    for (size_t k = first; k < records.size(); ++k) render::Instance::round_clip_corners(records[k], *rounded_radii);
}

// Expects `first_box` to be no larger than the record count, as the clamp's bounds must be
// ordered.
void finish_node_records(std::span<render::Instance> records, size_t first, size_t first_box, size_t first_content,
                         const Finish& box, const Finish& content, const std::optional<LineClip>& line) {
  // Keeps the split inside the node's records: a content start before the first box record moves
  // up to it, one past the end leaves the content part empty.
  const size_t split = std::clamp(first_content, first_box, records.size());
  finish_records(records.first(split), first, first_box, box.fade, std::nullopt, box.corners);
  // The whole span is passed, not a tail, because the indices count from its beginning.
  finish_records(records, split, split, content.fade, line, content.corners);
}

}  // namespace vorn::runtime::paint

namespace vorn::runtime::paint {

namespace {

// The single-line text step runs for a text with a layout that fades its overflow or is live.
std::optional<LineClip> overflowing_line(const Pass& pass, const NodeWork& w) {
  const types::Node& node = *w.node;
  if (!node.text || !node.text_layout) return std::nullopt;
  const auto& spec = *node.text;
  // `rare` is read only when the text doesn't fade its overflow.
  if (!spec.fade_out && !spec.rare->live) return std::nullopt;
  LineInputs in;
  in.box = w.snapped;
  // The drawn rectangle can differ in width from the snapped box, and line_clip takes the larger
  // of the two content widths.
  in.drawn_width = w.drawn[2] - w.drawn[0];
  in.padding = {node.layout_result[8], node.layout_result[9], node.layout_result[10], node.layout_result[11]};
  in.layout_width = node.layout_result[6];
  in.line_width = node.text_layout->width();
  in.s = pass.s;
  in.L = w.layer_scale;
  in.font_size = spec.font.size;
  in.fade_length = spec.fade_width;
  in.fade = spec.fade_out;
  in.end_aligned = spec.align >= 2;
  in.clip = w.clip.clip;
  in.fades = w.clip.fades;
  in.fade_rect = w.clip.fade_rect;
  return line_clip(in);
}

}  // namespace

void paint_effect_slot(Runtime& rt, Pass& pass, NodeWork& w) {
  // Cleared before the early return, since paint_content_and_finish reads the index later and must
  // not find one from an earlier run.
  w.effect_index.reset();
  const auto& effect = w.node->visual.cold->effect;
  if (!w.paints || !effect) return;
  const auto& b = w.snapped;
  paint_slots::SlotSite site;
  site.rect = {b[0], b[1], b[2] - b[0], b[3] - b[1]};
  site.radii = signed_box_radii(*w.node, w);
  site.clip = w.clip.clip;
  site.fade = render::pack_fade(w.clip.fades, w.clip.clip, w.clip.clip);
  const uint32_t tag = w.inh.paint_tag;  // its own, else the one its parent handed down
  w.effect_index = paint_slots::push_effect(rt.output.instances, *effect, tag, site, pass.s * w.layer_scale, w.box_opacity);
}

// Runs after paint_effect_slot, whose index it uses at the end. A node that doesn't paint skips
// the content, but its records are still finished.
void paint_content_and_finish(Runtime& rt, Pass& pass, NodeWork& w) {
  if (w.paints) {
    paint_content::ContentPaint c;
    if (w.loop_found) c.loop_value = w.loop_value;
    c.box_fit = w.fitted ? 1 : 0;
    c.fit_factor = w.fit_scale;
    c.fit_offset = w.fit_offset;
    c.box_min = {w.snapped[0], w.snapped[1]};
    c.box_max = {w.snapped[2], w.snapped[3]};
    c.content_min = {w.drawn[0], w.drawn[1]};
    c.content_max = {w.drawn[2], w.drawn[3]};
    c.size = {w.frame[2] - w.frame[0], w.frame[3] - w.frame[1]};
    c.radii = signed_box_radii(*w.node, w);
    c.zoom = w.layer_scale;
    c.opacity = w.box_opacity;
    c.clip = w.clip.clip;
    c.fades = w.clip.fades;
    c.hover_amount = w.subtree_hover;
    c.raster_param = w.received.lift.scale;
    c.snap = !w.moving;
    c.scale_motion = w.scale_motion;
    if (w.caret) c.caret = std::array<float, 4>{w.caret->x, w.caret->y, w.caret->w, w.caret->h};
    const paint_content::WindowSelection selection{pass.selection};
    rt.paint_content(w.index, c, &selection, pass.glyphs);
  }

  // Finishing, whether or not the node painted: the final fades from the first box record on,
  // an overflowing line's own clip and fade, and the rounded clip's corners from the node's group
  // layer on (so the backdrop and clip layers opened before its box keep their packed clips).
  // The records drawn with the outer clip state finish with it, the content with the inner one.
  const auto finish_of = [](const turn::ClipState& clip) {
    // `corners` stays empty without a rounded clip, and finish_records then leaves the packed
    // corners alone.
    Finish f{render::pack_fade(clip.fades, clip.fade_rect, clip.clip), std::nullopt};
    if (clip.rounded) f.corners = clip.rounded->radii;
    return f;
  };
  const Finish content = finish_of(w.clip);
  finish_node_records(rt.output.instances, w.group_mark, w.first_box, w.first_content, finish_of(w.box_clip), content,
                      overflowing_line(pass, w));
  // Surface draws are kept in a separate list that finish_node_records doesn't touch, so those
  // from this node's first one on get the content's corners here. `corners` being set guarantees
  // that `w.clip.rounded` is too.
  if (content.corners) {
    for (size_t k = w.first_surface; k < rt.paint.surface_draws.size(); ++k)
      rt.paint.surface_draws[k].fade[3] = render::pack_clip_radii(w.clip.rounded->rect, *content.corners);
  }
  // Has to follow the finishing, which would otherwise write the node's fade back over these two
  // records. The bound check makes sure that the second one exists.
  if (w.effect_index && *w.effect_index + 1 < rt.output.instances.size()) {
    rt.output.instances[*w.effect_index].fade = {};
    rt.output.instances[*w.effect_index + 1].fade = {};
  }
}

}  // namespace vorn::runtime::paint
