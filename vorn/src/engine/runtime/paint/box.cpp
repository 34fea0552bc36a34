// A node's box: its background fill, the state tints laid over it (focus highlight, hover,
// press) and its border, plain, with its own bottom colour, or dashed. A flat box is one record
// with the tints merged into its fill; a box with gradients or a native surface is written in
// layers around them: fill below, tints and border above.
#include "vorn/src/engine/runtime/paint/box.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/painters/bands.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"

namespace vorn::runtime::paint {

namespace {

using vorn_motion::props::PaintProp;
using color::Color;
using render::Vec4;

constexpr float kInvisible = 0.0005f;  // premultiplied alpha at or below this is not written

// Lays p on top of q; both must be premultiplied. A p with alpha 0.25 keeps 0.75 of q, so over an
// opaque q the result stays opaque.
Color over(const Color& p, const Color& q) {
  const float k = 1 - p.a;
  return {p.r + q.r * k, p.g + q.g * k, p.b + q.b * k, p.a + q.a * k};
}
Color times(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
Vec4 vec(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// The fallback fill of a system material the window does not draw natively.
constexpr Color kMaterialDark{0.16f, 0.16f, 0.17f, 0.94f}, kMaterialLight{0.96f, 0.96f, 0.97f, 0.94f};

}  // namespace

float border_px(float width_pt, float pixel_scale, float layer_scale) {
  float w = width_pt * pixel_scale;
  // Snaps to whole pixels but never below one: 0.5 becomes 1 and 2.7 becomes 2. The added 1/64
  // lets 1.99 count as 2. Layer scale is applied after the snapping, so the returned width may be
  // fractional.
  if (w != 0 && std::isfinite(w)) w = std::copysign(std::max(std::floor(std::fabs(w) + 0.015625f), 1.0f), w);
  return w * layer_scale;
}

// Stacks the tints in order, focus highlight lowest and press on top. Amounts are clamped to [0,
// 1], so a value outside that range cannot over-tint the box.
Color box_tints(const BoxInputs& in) {
  Color t{0, 0, 0, 0};
  if (in.highlight) t = over(blend::premul(*in.highlight, in.srgb, 1.0f), t);
  for (const BoxInputs::Tint& tint : {in.hover, in.press}) {
    if (!tint.considered) continue;
    const float h = std::clamp(tint.amount, 0.0f, 1.0f);
    if (h > 0) t = over(blend::premul(tint.color, in.srgb, h), t);
  }
  return t;
}

// A native material leaves the fill clear. For other materials a running fill track wins, then a
// fill of the node's own with some alpha, then the dark or light fallback. Without a material,
// in.fill is used, which already carries any animated value.
Color box_fill(const BoxInputs& in) {
  if (in.native_material) return {0, 0, 0, 0};
  if (!in.material) return blend::premul(in.fill, in.srgb, 1.0f);
  Color c = in.own_fill.a > 0 ? in.own_fill : in.dark ? kMaterialDark : kMaterialLight;
  if (in.fill_track) c = *in.fill_track;
  return blend::premul(c, in.srgb, 1.0f);
}

// For a flat box everything is written here and the result is empty. For a layered box only the
// fill is written, and the caller must pass the returned records to push_above after drawing the
// layers between.
BoxAbove push_box(std::vector<render::Instance>& out, const BoxInputs& in) {
  const Color tints = box_tints(in);
  const Color fill = box_fill(in);
  const float w = border_px(in.border_width, in.pixel_scale, in.layer_scale);
  const bool border = w > 0;
  const float op = in.opacity;

  // Border colours, with the opacity already in them.
  Color top{0, 0, 0, 0}, bottom{0, 0, 0, 0};
  bool distinct = false;
  if (border) {
    top = blend::premul(in.border_color, in.srgb, op);
    if (in.bottom_color) {
      bottom = blend::premul(*in.bottom_color, in.srgb, op);
      // An explicitly set bottom colour always selects the two-colour form, even when equal to the
      // rest; one that comes only from a track does so only while it differs.
      distinct = in.bottom_set || !(bottom == top);
    }
  }
  bool visible = border && std::max(top.a, distinct ? bottom.a : 0.0f) > kInvisible;

  render::Instance base;
  base.rect = in.rect;
  base.radii = in.radii;
  base.clip = in.clip;
  base.fade = in.fade;
  base.params = {0, 0, 0, 1};

  std::optional<render::Instance> dashed;
  render::Instance box = base;
  box.border = vec(top);
  box.params[0] = w;
  if (distinct) {
    box.params[1] = render::kind::GRADIENT;
    box.uv = vec(bottom);
  }
  if (in.dash) {
    if (border && visible) {
      // The dashed border gets its own record, and the box then loses its border. Clearing visible
      // afterwards means the box is written only if its fill can be seen.
      dashed = base;
      dashed->fill = vec(top);
      dashed->border = vec(distinct ? bottom : top);
      dashed->params = {w, render::kind::DASHED, 0, 1};
      // Dash lengths are scaled without the pixel snapping the width gets: a 4-point dash at pixel
      // scale 2 and layer scale 1 is 8 long.
      const float k = in.pixel_scale * in.layer_scale;
      dashed->uv = {(*in.dash)[0] * k, (*in.dash)[1] * k, in.dash_offset * k, 0};
    }
    box.border = {0, 0, 0, 0};
    box.params[0] = 0;
    box.params[1] = render::kind::ROUNDED;
    box.uv = {0, 0, 0, 0};
    visible = false;
  }

  BoxAbove above;
  above.dashed = dashed;
  if (in.layered) {
    if (fill.a * op > kInvisible && !in.fill_in_gradient) {
      render::Instance plain = base;
      plain.fill = vec(times(fill, op));
      out.push_back(plain);
    }
    box.fill = vec(times(tints, op));
    if (box.fill[3] > kInvisible || visible) above.tints = box;
    return above;
  }
  // Tints and fill are merged before opacity is applied, so opacity acts once on the whole: an
  // opaque fill under any tint at opacity 0.5 ends with alpha 0.5. The border colours already
  // contain it.
  box.fill = vec(times(over(tints, fill), op));
  if (box.fill[3] > kInvisible || visible) {
    if (box.fill == Vec4{0, 0, 0, 0} && box.kind() == render::kind::ROUNDED && w > 0) {
      bands::push_ring(out, box);
    } else {
      out.push_back(box);
    }
  }
  push_above(out, above);
  return {};
}

void push_above(std::vector<render::Instance>& out, BoxAbove& above) {
  if (above.tints) out.push_back(*above.tints);
  if (above.dashed) out.push_back(*above.dashed);
  // Emptying the record makes a repeated call add nothing.
  above = {};
}

BoxInputs box_inputs(const Runtime& rt, const NodeWork& w, const BoxGeometry& g) {
  const types::Node& node = *w.node;
  const auto& v = node.visual;
  const auto& cold = *v.cold;
  const auto& scene = rt.motion.scene;
  BoxInputs in;
  in.srgb = rt.output.srgb;
  in.dark = rt.window.dark;
  in.pixel_scale = g.pixel_scale;
  in.layer_scale = w.layer_scale;
  in.rect = g.rect;
  in.radii = g.radii;
  in.clip = w.clip.clip;
  in.fade = render::pack_fade(w.clip.fades, w.clip.clip, w.clip.clip);
  in.opacity = g.opacity;

  const bool focused = rt.focus.path && *rt.focus.path == node.path;
  if (node.focus && node.focus->highlight && (rt.paint.focus_visible || rt.paint.hover_focus) && focused)
    in.highlight = *node.focus->highlight;
  const bool tracks = !scene.store.tracks.empty();
  auto tint = [&](const Color& own, vorn_motion::props::PropId colour, vorn_motion::props::PropId amount) {
    BoxInputs::Tint t;
    // A tint whose own colour is transparent still counts while its colour track runs, so a colour
    // animating in or out is not dropped.
    t.considered = own.a > 0 || (tracks && paint_tracks::live(scene.store, node.id, colour));
    if (!t.considered) return t;
    t.amount = tracks ? paint_tracks::fade(scene, node.id, amount) : 0.0f;
    t.color = tracks ? paint_tracks::current(scene, node.id, colour, own) : own;
    return t;
  };
  in.hover = tint(v.hover_color, PaintProp::HoverColor, PaintProp::Hover);
  in.press = tint(v.press_color, PaintProp::PressColor, PaintProp::Press);

  in.fill = paint_tracks::current(scene, node.id, PaintProp::FillColor, v.fill);
  in.own_fill = v.fill;
  in.material = reads::material_kind(node) != reads::kNoMaterial;
  in.native_material = g.native_material;
  // Set only while the track runs, so a material returns to its own or fallback fill once the
  // animation ends.
  if (tracks && paint_tracks::live(scene.store, node.id, PaintProp::FillColor)) in.fill_track = in.fill;

  in.border_width = v.border_width;
  in.border_color = paint_tracks::current(scene, node.id, PaintProp::BorderColor, v.border_color);
  // The bottom edge needs a track of its own, but a running main border colour is enough to make
  // it count.
  const bool bottom_track = tracks && scene.store.find(node.id, PaintProp::BorderBottomColor) &&
                            (paint_tracks::live(scene.store, node.id, PaintProp::BorderBottomColor) ||
                             paint_tracks::live(scene.store, node.id, PaintProp::BorderColor));
  in.bottom_set = cold.border_bottom_color.has_value();
  if (in.bottom_set || bottom_track) {
    const Color own = cold.border_bottom_color.value_or(v.border_color);
    in.bottom_color = paint_tracks::current(scene, node.id, PaintProp::BorderBottomColor, own);
  }
  if (cold.border_dash) {
    in.dash = *cold.border_dash;
    in.dash_offset = reads::dash_offset(node);
  }
  in.layered = cold.fill_gradient || cold.gradient || cold.video;
  // Must come after the fill, material and track inputs are set, because box_fill reads them. An
  // opaque fill at opacity 0.8 under a fill gradient qualifies, and push_box then leaves out its
  // separate fill record.
  in.fill_in_gradient = in.layered && cold.fill_gradient && g.opacity < 1 && box_fill(in).a >= 1;
  return in;
}

render::Vec4 signed_box_radii(const types::Node& node, const NodeWork& w) {
  render::Vec4 r = w.box_radii;
  const bool continuous = reads::continuous_corners(node);
  for (float& c : r) {
    // The sign carries the corner style: a radius of 8 becomes -8 for continuous corners. Negative
    // input is raised to 0 first so it cannot be mistaken for that mark.
    c = std::max(c, 0.0f);
    if (continuous) c = -c;
  }
  return r;
}

void paint_box(Runtime& rt, Pass& pass, NodeWork& w) {
  if (!w.paints) return;
  const auto& b = w.snapped;
  BoxGeometry g;
  g.pixel_scale = pass.s;
  // Turns edges into origin and size: {10, 20, 110, 70} becomes {10, 20, 100, 50}.
  g.rect = {b[0], b[1], b[2] - b[0], b[3] - b[1]};
  g.radii = signed_box_radii(*w.node, w);
  g.opacity = w.box_opacity;
  w.box_above = push_box(rt.output.instances, box_inputs(rt, w, g));
}

}  // namespace vorn::runtime::paint
