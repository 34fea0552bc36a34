// The paint probe: per presented element, the colours and paint numbers it shows right now,
// after animation, state overlays and opacity, without drawing anything.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/motion_rules/paint.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/paint/content/node_paints.h"
#include "vorn/src/engine/runtime/paint/content/scene_values.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scene_slots.h"

namespace vorn::runtime {

namespace {

using color::Color;
using motion_gate::check::paint::Paint;
using vorn_motion::scene::Phase;
using vorn_motion::scene::Scene;

Color times_alpha(Color c, float o) {
  c.a *= o;
  return c;
}

// `over` composited over `under` (straight alpha); transparent when nothing is left to see, so a
// fully clear pair gives zeros rather than a division by zero.
Color over(const Color& top, float a, const Color& under, float b) {
  const float w = (1 - a) * b + a;
  if (w <= 1e-6f) return {};
  auto mix = [&](float lo, float hi) { return ((1 - a) * b * lo + a * hi) / w; };
  return {mix(under.r, top.r), mix(under.g, top.g), mix(under.b, top.b), w};
}

struct Walk {
  const Runtime& rt;
  const Scene& scene;
  const SceneSlots& slots;

  const vorn_motion::scene::Node* held(size_t i) const {
    const auto slot = slots.at(i);
    return slot ? &scene.nodes[*slot] : nullptr;
  }

  bool exiting(size_t i) const {
    for (std::optional<size_t> at = i; at; at = rt.tree.nodes[*at].parent) {
      const auto* node = held(*at);
      if (node && node->phase == Phase::Exiting) return true;
    }
    return false;
  }

  // The node's opacity with its ancestors', as presented, within 0 to 1.
  float opacity(size_t i) const {
    float o = 1;
    for (std::optional<size_t> at = i; at; at = rt.tree.nodes[*at].parent) {
      const auto* node = held(*at);
      if (node && node->presented) o *= node->presented->opacity;
    }
    return std::clamp(o, 0.0f, 1.0f);
  }

  uint16_t marks(size_t i) const {
    uint16_t m = 0;
    for (std::optional<size_t> at = i; at; at = rt.tree.nodes[*at].parent) m |= rt.tree.nodes[*at].visual.cold->word;
    return m;
  }
};

// One presented node's animated paint values. A node the store holds no track for has only its
// base values, so it is answered without asking the store property by property.
struct Animated {
  const Scene& scene;
  uint32_t slot;
  vorn_motion::props::NodeId id;
  bool tracked;

  template <class T>
  std::optional<T> get(vorn_motion::props::PropId p) const {
    return tracked ? paint_content::animated_at<T>(scene, slot, id, p) : scene.base<T>(slot, p);
  }
  Color color(vorn_motion::props::PropId p, const Color& fallback) const { return get<Color>(p).value_or(fallback); }

  // The two state overlays composited together, each at its animated strength.
  std::pair<Color, std::array<float, 2>> overlays(const types::Node& n) const {
    const Color stat[2] = {n.visual.hover_color, n.visual.press_color};
    const vorn_motion::props::PropId colors[2] = {PaintProp::HoverColor, PaintProp::PressColor};
    const vorn_motion::props::PropId amounts[2] = {PaintProp::Hover, PaintProp::Press};
    Color c[2];
    float strength[2]{}, a[2]{};
    for (int k = 0; k < 2; ++k) {
      const auto moving = get<Color>(colors[k]);
      c[k] = moving.value_or(stat[k]);
      strength[k] = std::clamp(get<float>(amounts[k]).value_or(0.0f), 0.0f, 1.0f);
      const bool counts = stat[k].a > 0 || moving.has_value();
      a[k] = counts ? c[k].a * strength[k] : 0.0f;
    }
    Color first = a[0] <= 1e-6f ? Color{} : Color{c[0].r, c[0].g, c[0].b, a[0]};
    Color both = a[1] > 0 ? over(c[1], a[1], first, first.a) : first;
    return {both, {strength[0], strength[1]}};
  }
};

// The paint of node `i`, which the scene holds at `slot` and presents.
Paint node_paint(const Walk& walk, size_t i, uint32_t slot) {
  const Runtime& rt = walk.rt;
  const types::Node& n = rt.tree.nodes[i];
  const el::visual::Visual& v = n.visual;
  const el::visual::VisualCold& cold = *v.cold;
  const Animated animated{walk.scene, slot, n.id, walk.scene.store.node_first.contains(n.id)};
  const float o = walk.opacity(i);
  Paint p;
  if (cold.image && cold.image->pixels) p.image = cold.image->pixels->signature();

  const auto [layer, strengths] = animated.overlays(n);
  const Color base = animated.color(PaintProp::FillColor, v.fill);
  const Color fill = over(layer, layer.a, base, base.a);
  p.fill = fill.a <= 1e-6f ? Color{} : times_alpha(fill, o);
  p.hover = strengths[0];
  p.press = strengths[1];
  p.border = v.border_width > 0 ? times_alpha(animated.color(PaintProp::BorderColor, v.border_color), o) : Color{};
  if (n.text) {
    p.text_color = times_alpha(animated.color(PaintProp::TextColor, n.text->color), o);
  } else if (cold.icon_color_set) {
    p.text_color = times_alpha(animated.color(PaintProp::TextColor, cold.icon_color), o);
  }

  // The first outer shadow: its colour and how far it reaches beyond the box.
  for (size_t k = 0; k < cold.shadows.size(); ++k) {
    const el::Shadow& s = cold.shadows[k];
    if (s.inset) continue;
    const auto shadow_color = vorn_motion::props::prop_slot(PaintProp::ShadowColor, std::min<size_t>(k, 3));
    p.shadow = times_alpha(animated.color(shadow_color, s.color), o);
    p.shadow_blur = std::max(std::fabs(s.x), std::fabs(s.y)) + std::max(s.blur, 0.0f) + std::fabs(s.spread);
    break;
  }

  if (cold.fill_gradient) {
    p.gradient_from = times_alpha(animated.color(PaintProp::GradientTop, (*cold.fill_gradient)[0]), o);
    p.gradient_to = times_alpha(animated.color(PaintProp::GradientBottom, (*cold.fill_gradient)[1]), o);
  } else if (cold.gradient && !cold.gradient->stops.empty()) {
    const auto& stops = cold.gradient->stops;
    auto stop = [&](size_t k) {
      // Only the first eight stops animate.
      if (k >= 8) return stops[k].color;
      return animated.color(vorn_motion::props::prop_slot(PaintProp::RadialColor, k), stops[k].color);
    };
    p.gradient_from = times_alpha(stop(0), o);
    p.gradient_to = times_alpha(stop(stops.size() - 1), o);
  }
  if (cold.outline && cold.outline->width > 0) p.outline = animated.color(PaintProp::OutlineColor, cold.outline->color);
  if (cold.effect) {
    std::array<float, 4> e;
    std::memcpy(e.data(), cold.effect->params.data(), sizeof e);
    p.effect = e;
  }

  const auto& shown = walk.scene.nodes[slot].presented;
  p.radius = shown ? shown->radii[0] : v.radii[0];
  p.border_width = v.border_width;
  p.blur = shown ? shown->blur : v.blur;
  p.backdrop_blur = cold.backdrop_blur;
  // The walk's place while the paint pass keeps it; document order otherwise.
  p.z = rt.output.paint_positions && i < rt.output.paint_positions->size() ? (*rt.output.paint_positions)[i] : uint32_t(i);
  p.marks = walk.marks(i);
  p.at_once = motion_gate::check::paint::at_once(cold.instant_motion, std::nullopt);
  p.instant = n.instant;
  return p;
}

}  // namespace

std::vector<std::optional<paint_content::NodePaint>> paint_content::node_paints(const Runtime& rt,
                                                                                 const SceneSlots& slots) {
  std::vector<std::optional<NodePaint>> out(rt.tree.nodes.size());
  const Walk walk{rt, rt.motion.scene, slots};
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const auto slot = slots.at(i);
    if (rt.tree.nodes[i].id.value == 0 || !slot || !rt.motion.scene.nodes[*slot].presented) continue;
    out[i] = NodePaint{node_paint(walk, i, *slot), walk.exiting(i)};
  }
  return out;
}

std::vector<std::optional<paint_content::NodePaint>> paint_content::node_paints(const Runtime& rt) {
  SceneSlots slots;
  slots.refresh(rt);
  return node_paints(rt, slots);
}

paint_content::PaintMap Runtime::paints() const {
  paint_content::PaintMap out;
  std::vector<std::optional<paint_content::NodePaint>> each = paint_content::node_paints(*this);
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    // The first node with a key path and exiting state keeps its entry.
    if (each[i]) out.try_emplace({tree.nodes[i].path, each[i]->exiting}, std::move(each[i]->paint));
  }
  return out;
}

}  // namespace vorn::runtime
