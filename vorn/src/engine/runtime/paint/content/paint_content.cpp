// Element content painting: a node's vector shape, its image, and then its icon or its text,
// appended to the runtime's records in that order.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn-motion/src/looping.h"
#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/fit.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/paint/content/content_steps.h"
#include "vorn/src/engine/runtime/paint/content/scene_values.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/shape_paint.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

namespace paint_content {

// Blends the node's base colour towards its hover colour, alpha included, for icons and text
// alike. A hover colour with zero alpha counts as none, so the base stays. With an amount of 0.25,
// a red of 0.2 heading for 0.6 gives 0.3.
color::Color hovered(const Common& c) {
  const color::Color& to = c.node.visual.hover_color;
  const float t = c.paint.hover_amount;
  if (!(t > 0) || !(to.a > 0)) return c.base;
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  return {mix(c.base.r, to.r), mix(c.base.g, to.g), mix(c.base.b, to.b), mix(c.base.a, to.a)};
}

// Samples the whole atlas placement, with uv in atlas pixels, and uses only the alpha of the fill.
// A caller that shows part of a picture or rounds its corners changes uv and radii on the returned
// record.
render::Instance image_record(const pixels::Placement& placed, const render::Vec4& rect, float alpha,
                              const render::Vec4& clip, const render::Vec4& fades) {
  render::Instance r;
  r.rect = rect;
  r.fill = {0, 0, 0, alpha};
  r.params = {float(placed.page), render::kind::IMAGE, 0, 1};
  r.uv = {float(placed.x), float(placed.y), float(placed.width), float(placed.height)};
  r.clip = clip;
  r.fade = render::pack_fade(fades, clip, clip);
  return r;
}

namespace {

// How close the zoom is to rest, as a snap strength: 1 at rest, 0 from 1/32 away.
float rest_snap(float zoom) { return std::clamp(1 - 32 * std::fabs(zoom - 1), 0.0f, 1.0f); }

void paint_shape(Runtime& rt, const Common& c, const shape::Shape& shape) {
  const ContentPaint& p = c.paint;
  const float k = c.s * c.z;
  // The origin centres the content size in the border box: an outer width of 100 and a content
  // width of 80 start the shape 10 pixels in.
  const std::array<float, 2> origin{p.box_min[0] + (c.outer[0] - c.content[0]) * 0.5f,
                                    p.box_min[1] + (c.outer[1] - c.content[1]) * 0.5f};
  shape::Shape part;
  const shape::Shape* drawn = &shape;
  // An animated trim takes precedence, and draw progress then runs inside it: a trim of 0.2 to 0.8
  // at progress 0.5 draws 0.2 to 0.5. `part` is declared outside the branches because `drawn`
  // points at it until the push.
  if (const auto trim = animated<vorn_motion::value::Vec2>(rt.motion.scene, c.node.id, PaintProp::Trim)) {
    part = shape.trimmed(trim->x, trim->x + p.draw_progress * (trim->y - trim->x));
    drawn = &part;
  } else if (p.draw_progress < 1) {
    part = shape.drawn(p.draw_progress);
    drawn = &part;
  }
  shape_paint::push_shape(rt.output.instances, drawn->ops, origin, {k, k}, rt.output.srgb, c.clip, k, p.opacity, c.fades);
}

void paint_image(Runtime& rt, const Common& c, const pixels::Pixels& image) {
  const ContentPaint& p = c.paint;
  const auto [iw, ih] = image.size();
  const auto& fit_flag = c.node.visual.cold->image_fit;
  // The flag has three states: unset stretches to fill, true covers, false contains.
  const pixels::Fit mode = !fit_flag ? pixels::Fit::Fill : *fit_flag ? pixels::Fit::Cover : pixels::Fit::Contain;
  const pixels::Rect box{p.box_min[0], p.box_min[1], c.outer[0], c.outer[1]};
  const auto& align = c.node.visual.cold->image_align;
  auto side = [](uint8_t a) { return a == 0 ? pixels::Align::Start : a == 1 ? pixels::Align::Centre : pixels::Align::End; };
  // Snapping fades out as the zoom leaves rest, so the picture does not jump: zoom 1.01 snaps with
  // strength 0.68. Box-fit content passes 0 and is not snapped.
  const pixels::Fitted fitted = pixels::fit_in(mode, false, side(align[0]), side(align[1]), box, iw, ih,
                                               c.box_fit ? 0.0f : rest_snap(p.zoom));
  const pixels::Rect& d = fitted.rect;
  const float fw = fitted.u_max - fitted.u_min, fh = fitted.v_max - fitted.v_min;
  // An empty destination or an empty visible window draws nothing: the atlas size below divides
  // by the window, and a sliver of a window must not ask for an image larger than any page.
  if (!(d.width > 0) || !(d.height > 0) || !(fw > 0) || !(fh > 0)) return;
  const float most = float(pixels::kMaxImageSide);
  // The atlas is asked for the size of the whole picture, not of its visible window: 100 pixels
  // showing half the width ask for 200, capped at the largest image side.
  const auto placed = rt.output.images.place(image, std::min(d.width / fw, most), std::min(d.height / fh, most));
  if (!placed) return;

  render::Instance r = image_record(*placed, {d.x, d.y, d.width, d.height}, p.opacity, c.clip, c.fades);
  const float half = std::min(d.width, d.height) / 2;
  for (size_t i = 0; i < 4; ++i) {
    const float radius = p.radii[i];
    // Outside Fill, a radius is limited to half the drawn rectangle's shorter side and keeps its
    // sign: on 40 by 20, -16 becomes -10.
    r.radii[i] = mode == pixels::Fit::Fill ? radius : std::copysign(std::min(std::fabs(radius), half), radius);
  }
  const float aw = float(placed->width), ah = float(placed->height);
  // Narrows uv to the visible window, its start rounded to a whole atlas pixel: a placement at 64,
  // 200 wide, with u_min 0.25 starts at 114.
  r.uv = {float(placed->x) + std::round(fitted.u_min * aw), float(placed->y) + std::round(fitted.v_min * ah), fw * aw,
          fh * ah};
  rt.output.instances.push_back(r);
}

void paint_icon(Runtime& rt, const Common& c, const el::IconRecord& record) {
  const ContentPaint& p = c.paint;
  const el::visual::VisualCold& cold = *c.node.visual.cold;
  const color::Color color = hovered(c);
  float turn = animated<float>(rt.motion.scene, c.node.id, PaintProp::IconTurn).value_or(cold.icon_turn);
  const auto& loop = c.node.cold->loop_spec;
  if (loop && loop->tag() == 7 && p.loop_value) turn += *p.loop_value;

  const float m = std::min(c.content[0], c.content[1]);
  float size = m;
  const float k = std::max(0.0f, std::min(p.size[0], p.size[1])) * c.s;
  if (!c.box_fit && std::fabs(k - std::round(k)) < 1.0f / 512) {
    // A box of whole pixels: at rest the icon fills the border box's smaller side.
    size = m + (std::min(c.outer[0], c.outer[1]) - m) * rest_snap(p.zoom);
  }
  const uint8_t kind = p.scale_motion;
  // The raster size follows the raster scale, not the drawn size. Without scale motion, a size of
  // 48 at zoom 2 and raster scale 1 is rasterised at 24 and enlarged when drawn. The 1e-4 floors
  // keep the divisions finite.
  const float raster = kind != 0 ? c.r * k : size / std::max(c.z / std::max(c.r, 1e-4f), 1e-4f);
  const uint32_t pixels_size = uint32_t(std::max(1.0f, std::round(raster)));
  if (size <= 1e-4f) return;
  const std::array<float, 2> top_left{(p.box_min[0] + p.box_max[0] - size) * 0.5f,
                                      (p.box_min[1] + p.box_max[1] - size) * 0.5f};
  // Views are keyed by the record's address; an entry already there is used as it stands, without
  // reading the name, body or design size again.
  const text::icon::Icon& icon =
      rt.output.scratch.icon_views.try_emplace(&record, record.name, record.svg_body, record.design_size).first->second;

  // An icon with its own colours is drawn as an image, so here the tint contributes only its alpha
  // to the record. Others go on to the single-colour quad below, which takes the full tint and the
  // turn.
  if (const pixels::Pixels* many = rt.text->color_icon(icon, pixels_size, color)) {
    const auto placed = rt.output.images.place(*many, size, size);
    if (!placed) return;
    rt.output.instances.push_back(image_record(*placed, {top_left[0], top_left[1], size, size},
                                        blend::premul(color, rt.output.srgb, p.opacity).a, c.clip, c.fades));
    return;
  }
  const auto quad = rt.text->icon_quad(icon, pixels_size, top_left[0], top_left[1]);
  if (!quad) return;
  const render::Instance r = blend::icon_inst(*quad, top_left, blend::premul_vec(color, rt.output.srgb, p.opacity),
                                              c.clip, c.fades, size, turn);
  if (rt.output.filtered_icons && r.uv[2] > 0) rt.output.filtered_icons->push_back({r.uv[0], r.uv[1], r.params[2]});
  rt.output.instances.push_back(r);
}

types::ScaleMotion scale_motion(const ContentPaint& p) {
  switch (p.scale_motion) {
    case 1: return {types::ScaleMotion::Stepped{}};
    case 2: return {types::ScaleMotion::Pinned{p.raster_param}};
    default: return {};
  }
}

}  // namespace
}  // namespace paint_content

// Gathers the values the painting steps share into `c`, then runs those the node has content for.
// `glyphs` is handed only to the text step.
void Runtime::paint_content(size_t index, const paint_content::ContentPaint& paint,
                            const paint_content::WindowSelection* selection, uint64_t& glyphs) {
  using namespace paint_content;
  if (index >= tree.nodes.size()) fatal("content paint of a node outside the node list");
  const types::Node& node = tree.nodes[index];
  const el::visual::VisualCold& cold = *node.visual.cold;

  Common c{paint, node};
  c.index = index;
  c.selection = selection;
  c.s = window.pixel_scale;
  c.box_fit = paint.box_fit == 1;
  // Box-fit content is laid out at its final size, so zoom and raster scale are 1 and the fit
  // factor travels in `f` alone.
  c.z = c.box_fit ? 1.0f : paint.zoom;
  c.r = c.box_fit ? 1.0f : types::ScaleMotion::raster(scale_motion(paint), paint.zoom);
  // Only ever raised here, so one stepped node marks the whole frame.
  if (paint.scale_motion == 1) output.quantised_raster_used = true;
  c.f = c.box_fit ? paint.fit_factor : paint.zoom;
  c.clip = paint.clip;
  c.fades = paint.fades;
  for (int i = 0; i < 2; ++i) {
    // An inverted box counts as empty, so later steps never see a negative size.
    c.outer[i] = std::max(0.0f, paint.box_max[i] - paint.box_min[i]);
    c.content[i] = std::max(0.0f, paint.content_max[i] - paint.content_min[i]);
  }
  // An icon's colour wins over the text's, and an animated text colour replaces either. This must
  // be settled before the icon and text steps, as `hovered` starts from it.
  c.base = cold.icon ? cold.icon_color : node.text ? node.text->color : color::Color{};
  c.base = animated_or(motion.scene, node.id, PaintProp::TextColor, c.base);

  if (cold.shape) paint_shape(*this, c, *cold.shape);
  if (cold.image && cold.image->pixels) paint_image(*this, c, *cold.image->pixels);
  if (cold.icon) {
    paint_icon(*this, c, *cold.icon);
    // A node with an icon never paints its text, even when the icon itself drew nothing.
    return;
  }
  if (node.text && node.text_layout) paint_text(*this, c, glyphs);
}

}  // namespace vorn::runtime
