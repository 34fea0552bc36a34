// The paint probe: per presented element, the colours and paint numbers it shows right now,
// after animation, state overlays and opacity, without drawing anything.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/motion_gate/check/paint.h"
#include "vorn/src/pixels/pixels.h"
#include "vorn/src/runtime/paint_content/node_paints.h"
#include "vorn/src/runtime/paint_content/scene_values.h"
#include "vorn/src/runtime/runtime.h"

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
  // The colours' own alpha is not read; a and b stand in for it. Dividing by w keeps the result
  // straight: with both at 0.5, w is 0.75, so the under colour counts for a third and the top for
  // two thirds.
  const float w = (1 - a) * b + a;
  if (w <= 1e-6f) return {};
  auto mix = [&](float lo, float hi) { return ((1 - a) * b * lo + a * hi) / w; };
  return {mix(under.r, top.r), mix(under.g, top.g), mix(under.b, top.b), w};
}

// Answers for one node at a time by climbing parent indices to the root. It holds only references,
// so it must not outlive the runtime and scene it was built from.
struct Walk {
  const Runtime& rt;
  const Scene& scene;

  // The climb starts at the node itself, so everything below an exiting element counts as exiting,
  // whatever its own phase.
  bool exiting(size_t i) const {
    for (std::optional<size_t> at = i; at; at = rt.nodes[*at].parent) {
      const auto phase = scene.phase(rt.nodes[*at].id);
      if (phase && phase->first == Phase::Exiting) return true;
    }
    return false;
  }

  // The node's opacity with its ancestors', as presented, within 0 to 1.
  float opacity(size_t i) const {
    float o = 1;
    for (std::optional<size_t> at = i; at; at = rt.nodes[*at].parent) {
      // A node the scene does not present adds no factor. The clamp waits for the whole product,
      // so 1.2 under 0.5 gives 0.6, not 0.5.
      if (const auto shown = scene.presented(rt.nodes[*at].id)) o *= shown->opacity;
    }
    return std::clamp(o, 0.0f, 1.0f);
  }

  uint16_t marks(size_t i) const {
    uint16_t m = 0;
    for (std::optional<size_t> at = i; at; at = rt.nodes[*at].parent) m |= rt.nodes[*at].visual.cold->word;
    return m;
  }

  Color color(const types::Node& n, vorn_motion::props::PropId p, const Color& fallback) const {
    return paint_content::animated_or(scene, n.id, p, fallback);
  }

  // The two state overlays composited together, each at its animated strength.
  std::pair<Color, std::array<float, 2>> overlays(const types::Node& n) const {
    namespace prop = paint_content::prop;
    const Color stat[2] = {n.visual.hover_color, n.visual.press_color};
    const vorn_motion::props::PropId colors[2] = {prop::kHoverColor, prop::kPressColor};
    const vorn_motion::props::PropId amounts[2] = {prop::kHover, prop::kPress};
    Color c[2];
    float strength[2]{}, a[2]{};
    for (int k = 0; k < 2; ++k) {
      const auto moving = paint_content::animated<Color>(scene, n.id, colors[k]);
      c[k] = moving.value_or(stat[k]);
      // Without an animated amount the strength is 0, and the overlay adds no tint.
      strength[k] = std::clamp(paint_content::animated<float>(scene, n.id, amounts[k]).value_or(0.0f), 0.0f, 1.0f);
      const bool counts = stat[k].a > 0 || moving.has_value();
      a[k] = counts ? c[k].a * strength[k] : 0.0f;
    }
    // Hover lies below, press above. Hover alpha 0.2 at strength 0.5 gives 0.1; press alpha 0.2 at
    // full strength over it gives 0.8 * 0.1 + 0.2 = 0.28.
    Color first = a[0] <= 1e-6f ? Color{} : Color{c[0].r, c[0].g, c[0].b, a[0]};
    Color both = a[1] > 0 ? over(c[1], a[1], first, first.a) : first;
    return {both, {strength[0], strength[1]}};
  }

  Paint paint(size_t i) const {
    namespace prop = paint_content::prop;
    const types::Node& n = rt.nodes[i];
    const el::visual::Visual& v = n.visual;
    const el::visual::VisualCold& cold = *v.cold;
    const float o = opacity(i);
    Paint p;
    if (cold.image && cold.image->pixels) p.image = cold.image->pixels->signature();

    const auto [layer, strengths] = overlays(n);
    const Color base = color(n, prop::kFillColor, v.fill);
    // The overlays blend with the base first, then the node's opacity scales the result once;
    // scaling the parts beforehand would change how much of the base shows through.
    const Color fill = over(layer, layer.a, base, base.a);
    p.fill = fill.a <= 1e-6f ? Color{} : times_alpha(fill, o);
    p.hover = strengths[0];
    p.press = strengths[1];
    p.border = v.border_width > 0 ? times_alpha(color(n, prop::kBorderColor, v.border_color), o) : Color{};
    if (n.text) {
      p.text_color = times_alpha(color(n, prop::kTextColor, n.text->color), o);
    } else if (cold.icon_color_set) {
      // An icon's colour is reported in the text colour's field, but only when the node has no
      // text.
      p.text_color = times_alpha(color(n, prop::kTextColor, cold.icon_color), o);
    }

    // The first outer shadow: its colour and how far it reaches beyond the box.
    for (size_t k = 0; k < cold.shadows.size(); ++k) {
      const el::Shadow& s = cold.shadows[k];
      if (s.inset) continue;
      // k counts inset shadows too, so an outer shadow listed after one inset reads the second
      // slot. From the fourth shadow on, the slot stays at offset 3.
      const auto slot = vorn_motion::props::PropId{uint16_t(prop::kShadowColor.value + std::min<size_t>(k, 3))};
      p.shadow = times_alpha(color(n, slot, s.color), o);
      // Offsets 0 and 4, blur 12 and spread 2 give 4 + 12 + 2 = 18.
      p.shadow_blur = std::max(std::fabs(s.x), std::fabs(s.y)) + std::max(s.blur, 0.0f) + std::fabs(s.spread);
      break;
    }

    if (cold.fill_gradient) {
      p.gradient_from = times_alpha(color(n, prop::kGradientFrom, (*cold.fill_gradient)[0]), o);
      p.gradient_to = times_alpha(color(n, prop::kGradientTo, (*cold.fill_gradient)[1]), o);
    } else if (cold.gradient && !cold.gradient->stops.empty()) {
      const auto& stops = cold.gradient->stops;
      auto stop = [&](size_t k) {
        // Only the first eight stops animate.
        if (k >= 8) return stops[k].color;
        return color(n, vorn_motion::props::PropId{uint16_t(prop::kRadialColor.value + k)}, stops[k].color);
      };
      p.gradient_from = times_alpha(stop(0), o);
      // Only the end stops are reported: three stops read slots 0 and 2, and a single stop fills
      // both ends.
      p.gradient_to = times_alpha(stop(stops.size() - 1), o);
    }
    if (cold.outline && cold.outline->width > 0) p.outline = color(n, prop::kOutlineColor, cold.outline->color);
    if (cold.effect) {
      std::array<float, 4> e;
      // Copies the bytes of four floats, so params must hold at least that many.
      std::memcpy(e.data(), cold.effect->params.data(), sizeof e);
      p.effect = e;
    }

    const auto shown = scene.presented(n.id);
    // The first corner's radius stands for the whole box.
    p.radius = shown ? shown->radii[0] : v.radii[0];
    p.border_width = v.border_width;
    p.blur = shown ? shown->blur : v.blur;
    p.backdrop_blur = cold.backdrop_blur;
    // The walk's place while the paint pass keeps it; document order otherwise.
    p.z = rt.paint_positions && i < rt.paint_positions->size() ? (*rt.paint_positions)[i] : uint32_t(i);
    p.marks = marks(i);
    p.at_once = motion_gate::check::paint::at_once(cold.instant_motion, std::nullopt);
    p.instant = n.instant;
    return p;
  }
};

}  // namespace

// The result has one entry per node at the same index, which paints() relies on to pair paints
// with paths. Nodes without an id or not presented stay empty rather than being dropped.
std::vector<std::optional<paint_content::NodePaint>> paint_content::node_paints(const Runtime& rt) {
  std::vector<std::optional<NodePaint>> out(rt.nodes.size());
  const Walk walk{rt, rt.scene};
  for (size_t i = 0; i < rt.nodes.size(); ++i) {
    if (rt.nodes[i].id.value == 0 || !rt.scene.presented(rt.nodes[i].id)) continue;
    out[i] = NodePaint{walk.paint(i), walk.exiting(i)};
  }
  return out;
}

// The exiting state is part of the key, so an element on its way out and a new one at the same
// path each get an entry.
paint_content::PaintMap Runtime::paints() const {
  paint_content::PaintMap out;
  std::vector<std::optional<paint_content::NodePaint>> each = paint_content::node_paints(*this);
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The first node with a key path and exiting state keeps its entry.
    if (each[i]) out.try_emplace({nodes[i].path, each[i]->exiting}, std::move(each[i]->paint));
  }
  return out;
}

}  // namespace vorn::runtime
