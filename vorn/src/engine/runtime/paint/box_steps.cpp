// The walk's steps around a node's own box: its caret and the input-method area, the paint gate
// with system materials and unpulled videos, drop and inset shadows, gradients and native
// surfaces, and the focus ring or outline.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/focus_ring.h"
#include "vorn/src/engine/runtime/paint/gradients.h"
#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/shadows.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/media/video/video.h"
#include "vorn/src/engine/runtime/paint/content/scene_values.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/services/system_material/material.h"

namespace vorn::runtime::paint {

namespace {

namespace pc = paint_content;
using vorn_motion::props::PropId;


// Negative radii tell the record code that the corners are continuous. Taking the absolute value
// first means a radius that is already negative keeps that sign instead of flipping back to
// positive.
render::Vec4 signed_radii(const NodeWork& w) {
  render::Vec4 r = w.box_radii;
  if (reads::continuous_corners(*w.node))
    for (float& v : r) v = -std::fabs(v);
  return r;
}

// Uses the fill-color track's value when one is running, else the node's own fill. Shadows and
// gradients both ask here, so they agree on the fill while it animates.
color::Color fill_now(const Runtime& rt, const types::Node& node) {
  return pc::animated_or(rt.motion.scene, node.id, PaintProp::FillColor, node.visual.fill);
}

// Each reader looks up the track slot of shadow i. The lambdas hold rt by reference and are meant
// to be used within the calling step, not stored beyond it.
shadows::Animated animated_shadows(const Runtime& rt, vorn_motion::props::NodeId id) {
  shadows::Animated a;
  a.color = [&rt, id](size_t i) { return pc::animated<color::Color>(rt.motion.scene, id, vorn_motion::props::prop_slot(PaintProp::ShadowColor, i)); };
  a.geometry = [&rt, id](size_t i) -> std::optional<std::array<float, 4>> {
    // The rectangle track is just a carrier for four numbers; without a track the result is empty,
    // which is different from four zeros.
    const auto r = pc::animated<vorn_motion::value::Rect>(rt.motion.scene, id, vorn_motion::props::prop_slot(PaintProp::Shadow, i));
    if (!r) return std::nullopt;
    return std::array<float, 4>{r->x, r->y, r->width, r->height};
  };
  return a;
}

// The chain keeps the pointer to `animated`, so the caller's object must live until the shadows
// have been pushed. With no tracks in the scene the pointer is null and no per-shadow look-up is
// made.
shadows::Chain chain_of(const Runtime& rt, const NodeWork& w, const shadows::Animated* animated) {
  shadows::Chain c;
  c.own = w.node->visual.cold->shadows;
  // A held sticky element's own shadow list joins with the sticky specification.
  c.sticky_offset = w.index < rt.paint.sticky_offsets.size() ? rt.paint.sticky_offsets[w.index] : 0.0f;
  c.animated = rt.motion.scene.store.tracks.empty() ? nullptr : animated;
  return c;
}

}  // namespace

// --- before the walk ------------------------------------------------------------------------------

void reset_layer_outputs(Runtime& rt) {
  // Runs before the walk, because the ring owner is settled here once and then only compared by
  // index while nodes paint. Each early return below leaves the owner empty, so no default ring is
  // drawn.
  rt.paint.materials.clear();
  rt.paint.open_cache = {};
  // The default focus ring's owner: the focused element, unless it shows focus its own way or
  // another element with a visible ring claims it.
  rt.paint.ring_owner.reset();
  if (!rt.paint.focus_visible || !rt.focus.path || rt.tree.nodes.empty()) return;
  size_t f = 0;
  while (f < rt.tree.nodes.size() && rt.tree.nodes[f].path != *rt.focus.path) ++f;
  // The focused path may name an element that is not in this frame's tree.
  if (f == rt.tree.nodes.size()) return;
  const types::Node& owner = rt.tree.nodes[f];
  if (owner.input || (owner.focus && owner.focus->highlight)) return;
  // A keyboard-focused link is highlighted instead, and list-like groups show their own focus.
  if (rt.focus.focused_link && owner.text && *rt.focus.focused_link < owner.text->rare->links.size()) return;
  if (const auto g = Runtime::group(rt.tree.nodes, f)) {
    for (const std::string_view role : {"list", "tree", "grid", "menu", "listbox"})
      if (role == rt.tree.nodes[*g].role) return;
  }
  // One visible node that declares a ring, or declares that it wants none, is enough to suppress
  // the default ring. The scan includes the focused node itself, whose own ring is then chosen in
  // `paint_focus_ring`.
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const auto& focus = rt.tree.nodes[i].focus;
    if (focus && (focus->ring || focus->no_ring) && rt.focus_ring_visible(i)) return;
  }
  rt.paint.ring_owner = f;
}

bool default_ring_owner(const Runtime& rt) { return rt.paint.ring_owner.has_value(); }

// --- per node ---------------------------------------------------------------------------------------

void place_caret(Runtime& rt, Pass& pass, NodeWork& w) {
  // Cleared first so that every early return leaves the node without a caret; `gate_paint` tests
  // this to decide whether the node's box may serve as the input-method area.
  w.caret.reset();
  const types::Node& node = *w.node;
  if (!node.input || !node.input->edit.focused) return;
  if (!(node.focus && node.focus->focusable) && !node.input->edit_accessor) return;
  if (!rt.reachable(w.index)) return;
  // A text flying out of the input hides the caret until the departing text has faded out.
  for (const auto& flight : rt.flights.text)
    if (flight.source == node.path && flight.alphas(flight.to, rt.clock.reduced_motion, pass.motion_clock).first > 0) return;
  w.caret = paint_helpers::input_caret(node, w.snapped, !w.moving, *rt.text, w.layer_scale, pass.s,
                                       &rt.measure.single_line_scrolls);
  // A secure input still gets its caret but does not publish an input-method area. The assignment
  // replaces an area claimed earlier in the walk, whereas the box fallback in `gate_paint` yields
  // to one.
  if (w.caret && !node.input->edit.secure())
    rt.paint.ime_area = std::array<float, 4>{w.caret->point[0], w.caret->point[1], w.caret->zoom_twice, w.caret->height};
}

void gate_paint(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  // An input without a caret may still ask for the input-method area with its own box.
  if (!w.caret && layer_reads::input_method(node) && !rt.paint.ime_area && !node.inert && !rt.behind_modal(w.index) &&
      !rt.subtree_exiting(w.index)) {
    // The snapped box holds left, top, right and bottom in device pixels, while the area is a
    // position and size in points. At a scale of 2, edges 20, 40, 220, 80 become 10, 20, 100, 20.
    const auto& b = w.snapped;
    rt.paint.ime_area = std::array<float, 4>{b[0] / pass.s, b[1] / pass.s, (b[2] - b[0]) / pass.s, (b[3] - b[1]) / pass.s};
  }
  // Inside a cached layer the general on-screen answer is replaced by a test against the node's
  // own clip, widened by the margin on all sides. Boxes that merely touch the widened clip count
  // as overlapping.
  bool overlaps = w.on_screen;
  if (w.inh.in_cached) {
    const float M = w.on_screen_margin;
    const auto& b = w.snapped;
    const auto& c = w.clip.clip;
    overlaps = b[2] >= c[0] - M && b[0] <= c[2] + M && b[3] >= c[1] - M && b[1] <= c[3] + M;
  }
  // The paint steps below read this flag, so it must be set before any of them runs for the node.
  w.paints = w.visible && !w.skip_own_paint && w.record_factor > 0.001f && overlaps;
  // Cleared before the returns below, since `paint_drop_shadows` takes a set radius to mean that a
  // native material lies under the box.
  w.material_radius.reset();
  const auto& video = node.visual.cold->video;
  if (!w.paints) {
    // A video that does not paint is not pulled, but it still contributes to the fingerprint that
    // `build()` compares with the last frame's.
    if (video && video->handle)
      pass.video_fingerprint = video::fold_unpulled(
          pass.video_fingerprint,
          native_surface::NativeSurface(std::static_pointer_cast<native_surface::State>(video->handle)));
    return;
  }
  const float own = layer_reads::own_paint_opacity(node);
  // Set before the material test because shadows, gradients and rings need it on nodes without a
  // material too. The material region below uses the effective opacity instead of the record
  // factor.
  w.box_opacity = own * w.record_factor;
  const uint8_t kind = reads::material_kind(node);
  // Once the region list is full, further nodes register no material and keep an empty
  // `material_radius`.
  if (kind == reads::kNoMaterial || rt.paint.materials.size() >= system_material::MAX_REGIONS ||
      !(w.effective_opacity * own > 0.001f))
    return;
  const render::Vec4 r = rect_of(w.snapped);
  const float radius = system_material::clamp_radius(w.box_radii, {r[2], r[3]});
  rt.paint.materials.push_back({r[0], r[1], r[2], r[3], w.node->id.value, radius, w.effective_opacity * own,
                          system_material::Kind(kind), uint8_t(reads::continuous_corners(node))});
  if (rt.paint.native_materials_live) w.material_radius = radius;
}

void paint_drop_shadows(Runtime& rt, Pass& pass, NodeWork& w) {
  if (!w.paints || w.node->visual.cold->shadows.empty()) return;
  const types::Node& node = *w.node;
  const bool continuous = reads::continuous_corners(node);
  const auto animated = animated_shadows(rt, node.id);
  const color::Color fill = fill_now(rt, node);
  shadow_paint::ShadowSite site;
  const render::Vec4 r = rect_of(w.snapped);
  const auto sign = [&](float v) { return continuous ? -v : v; };
  // The hole keeps the shadow from showing through the box. A native material comes first, then a
  // backdrop; otherwise a hole is cut for an opaque fill painted translucently, such as fill alpha
  // 1 at box opacity 0.5.
  if (w.material_radius) site.hole = sign(*w.material_radius);
  else if (w.backdrop) site.hole = w.backdrop_radius;
  else if (reads::material_kind(node) == reads::kNoMaterial && fill.a >= 1 && w.box_opacity < 1)
    site.hole = sign(system_material::clamp_radius(w.box_radii, {r[2], r[3]}));
  site.rect = r;
  site.radii = w.box_radii;
  site.caster_radii = signed_radii(w);
  // Geometry follows the layer's zoom but blur does not: with a pixel scale of 2 and a layer scale
  // of 1.5, `scale` is 3 and `blur_scale` stays 2.
  site.scale = pass.s * w.layer_scale;
  site.blur_scale = pass.s;
  site.opacity = w.box_opacity;
  site.clip = w.clip.clip;
  site.fades = w.clip.fades;
  site.srgb = rt.output.srgb;
  const auto& cold = *node.visual.cold;
  // Claimed only for a plain opaque fill at full opacity; a gradient or video rules it out,
  // whatever its own colours are.
  site.covered = fill.a >= 1 && w.box_opacity >= 1 && !cold.fill_gradient && !cold.gradient && !cold.video;
  shadows::push_drop_shadows(rt.output.instances, chain_of(rt, w, &animated), site);
}

// Each way out of this step calls `push_above`, because `push_box` may have held back the tints
// and border of a layered box and they would otherwise be lost.
void paint_gradients(Runtime& rt, Pass& pass, NodeWork& w) {
  if (!w.paints) {
    push_above(rt.output.instances, w.box_above);
    return;
  }
  const types::Node& node = *w.node;
  const auto& cold = *node.visual.cold;
  gradients::Box box;
  box.rect = rect_of(w.snapped);
  box.radii = signed_radii(w);
  box.scale = pass.s * w.layer_scale;
  box.opacity = w.box_opacity;
  box.srgb = rt.output.srgb;
  box.clip = w.clip.clip;
  box.fades = w.clip.fades;
  const bool layered = cold.fill_gradient || cold.gradient || cold.video;
  if (!layered) {
    push_above(rt.output.instances, w.box_above);
    return;
  }
  const color::Color none{};
  const color::Color top = pc::animated_or(rt.motion.scene, node.id, PaintProp::GradientTop,
                                           cold.fill_gradient ? (*cold.fill_gradient)[0] : none);
  const color::Color bottom = pc::animated_or(rt.motion.scene, node.id, PaintProp::GradientBottom,
                                              cold.fill_gradient ? (*cold.fill_gradient)[1] : none);
  // The flag tells a declared gradient from the transparent fallback colours. The fill goes along
  // at full strength because the opacity travels separately in `box.opacity`.
  gradients::push_vertical(rt.output.instances, box, top, bottom, bool(cold.fill_gradient),
                           blend::premul(fill_now(rt, node), rt.output.srgb, 1.0f));
  if (cold.gradient) {
    const auto& stops = cold.gradient->stops;
    gradients::push_stops(rt.output.instances, box, *cold.gradient, [&](size_t k) {
      // Only the first eight stops have animated slots. With ten stops, 0 to 7 can follow a track
      // while 8 and 9 keep their declared colours.
      if (k >= 8) return stops[k].color;
      return pc::animated_or(rt.motion.scene, node.id, vorn_motion::props::prop_slot(PaintProp::RadialColor, k), stops[k].color);
    });
  }
  if (cold.video && cold.video->handle) {
    const auto shown = native_surface::Presentation::unpack(cold.video->word);
    native_surface::NativeSurface surface(std::static_pointer_cast<native_surface::State>(cold.video->handle));
    surface.placement = shown.placement;
    // The change flag is or-ed so that a later unchanged video cannot clear an earlier one's
    // change. A failed pull adds nothing to the fingerprint, yet the surface is still queued for
    // drawing below.
    if (const auto pulled = surface.pull_video(pass.frame_clock, rt.live_values.wake)) {
      rt.paint.video_changed = rt.paint.video_changed || pulled->second;
      pass.video_fingerprint += native_surface::signature_term(surface.identity(), pulled->first);
    }
    render::SurfaceDraw draw;
    draw.rect = box.rect;
    draw.radii = box.radii;
    draw.clip = w.clip.clip;
    draw.fade = render::pack_fade(w.clip.fades, w.clip.fade_rect, w.clip.clip);
    draw.surface = std::move(surface);
    // The surface's place in the draw order is the record count at this moment. If 12 records
    // exist, the gradients lie below index 12 and the tints pushed afterwards start at 12, over
    // the surface.
    draw.at = uint32_t(rt.output.instances.size());
    draw.opacity = w.box_opacity;
    draw.fill = shown.fill;
    rt.paint.surface_draws.push_back(std::move(draw));
  }
  // The box's tints, border and dash lie over its gradients and surface.
  push_above(rt.output.instances, w.box_above);
}

// Uses the same shadow chain as the drop shadows, with the offsets again scaled by the layer and
// the bare pixel scale passed beside them.
void paint_inset_shadows(Runtime& rt, Pass& pass, NodeWork& w) {
  if (!w.paints || w.node->visual.cold->shadows.empty()) return;
  const auto animated = animated_shadows(rt, w.node->id);
  shadows::InsetSite site;
  site.rect = rect_of(w.snapped);
  site.signed_radii = signed_radii(w);
  site.offset_scale = pass.s * w.layer_scale;
  site.pixel_scale = pass.s;
  site.opacity = w.box_opacity;
  site.srgb = rt.output.srgb;
  site.clip = w.clip.clip;
  site.fades = w.clip.fades;
  shadows::push_inset_shadows(rt.output.instances, chain_of(rt, w, &animated), site);
}

void paint_focus_ring(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  std::optional<el::focus::Ring> ring;
  if (w.paints) {
    const auto& focus = node.focus;
    // An empty owner compares unequal to any index. The default ring outranks the node's own
    // declarations in the branches below.
    if (rt.paint.ring_owner == w.index) {
      ring = focus_ring::default_ring(rt.paint.focus_ring_style, rt.window.accent[rt.window.dark ? 3 : 2]);
    } else if (focus && focus->ring_within) {
      // The slash test keeps siblings with a common prefix apart: for the node "list/row1", focus
      // on "list/row1/x" is within, but "list/row10" is not.
      const bool within = rt.focus.path && (*rt.focus.path == node.path ||
                                            (rt.focus.path->starts_with(node.path) &&
                                             (*rt.focus.path)[node.path.size()] == '/'));
      if (focus->ring && within) ring = focus->ring;
    } else if (focus && focus->ring && rt.focus_ring_visible(w.index)) {
      ring = focus->ring;
    }
    // An outline is drawn only when no focus ring was chosen, and goes through the same ring
    // record.
    if (!ring && node.visual.cold->outline) {
      const el::Outline& o = *node.visual.cold->outline;
      ring = el::focus::Ring{pc::animated_or(rt.motion.scene, node.id, PaintProp::OutlineColor, o.color), o.width, o.offset};
    }
  }
  if (ring) {
    focus_ring::Site site;
    site.rect = rect_of(w.snapped);
    site.radii = signed_radii(w);
    site.pixel_scale = pass.s;
    site.layer_scale = w.layer_scale;
    site.opacity = w.box_opacity;
    site.srgb = rt.output.srgb;
    site.clip = w.clip.clip;
    site.fades = w.clip.fades;
    if (auto r = focus_ring::ring_record(*ring, site)) rt.output.instances.push_back(*r);
  }
  // The node's content and its children paint inside its own rounded clip.
  w.box_clip = w.clip;
  // Runs for unpainted nodes too. The index marks where the node's content records begin, after
  // its box and ring.
  w.first_content = rt.output.instances.size();
  // Must follow the ring and the saving of `box_clip`: the ring is cut by the outer clip, and the
  // inner clip would trim it at the box's edge.
  w.clip = w.inner_clip;
}

}  // namespace vorn::runtime::paint
