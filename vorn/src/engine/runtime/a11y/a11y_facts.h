#pragma once
// Facts about a runtime node that the role, the node content, the tree walk and the action
// checks all read the same way.
#include <array>
#include <cmath>
#include <string_view>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::a11y_facts {

inline bool blank(std::string_view s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

inline bool concealed_text(const types::Node& n) { return n.text && (n.text->secure || n.text->conceal_glyphs); }
inline bool secure_input(const types::Node& n) { return n.input && n.input->flags[0] != 0; }
// The node's text must not be exposed: a secret description, concealed text or a secure input.
inline bool secret(const types::Node& n) { return n.cold->a11y.secure || concealed_text(n) || secure_input(n); }
inline bool plain_text(const types::Node& n) { return n.text && !n.input; }
inline bool editable_input(const types::Node& n) { return n.input && n.input->edit_accessor; }
inline bool enabled(const types::Node& n) { return !n.cold->a11y.disabled && !n.inert; }
inline bool labelled(const types::Node& n) { return n.cold->label && !blank(*n.cold->label); }
inline bool faded_out(const types::Node& n) { return !(n.visual.opacity > 0.01f); }
inline bool cut_short(const types::Node& n) { return n.elided_range.has_value(); }
inline bool has_step(const types::Node& n) {
  return (n.focus && n.focus->on_step) || (n.handlers.present() && n.handlers->a11y_step);
}
inline bool has_press(const types::Node& n) { return n.handlers.present() && n.handlers->press; }
inline bool has_secondary(const types::Node& n) { return n.handlers.present() && n.handlers->secondary_press; }

inline bool scroll_viewport(const Runtime& rt, const types::Node& n) {
  return n.cold->scroll.has_value() && rt.scrolling.states.contains(n.id);
}
// Enabled, and inside an open modal's reach.
inline bool actionable(const Runtime& rt, size_t i) { return enabled(rt.tree.nodes[i]) && !rt.behind_modal(i); }
inline bool focusable(const Runtime& rt, size_t i) {
  const types::Node& n = rt.tree.nodes[i];
  return ((n.focus && n.focus->focusable) || editable_input(n)) && rt.reachable(i);
}

// Node `i`'s box (left, top, right, bottom) as links and menus are placed on it: the drawn one
// when it has a size, else the laid-out one.
inline std::array<float, 4> placed_box(const Runtime& rt, size_t i) {
  if (i < rt.drawn.boxes.size()) {
    const auto& [x, y, w, h] = rt.drawn.boxes[i];
    if (w > 0 || h > 0) return {x, y, x + w, y + h};
  }
  const auto& r = rt.tree.nodes[i].layout_result;
  return {r[0], r[1], r[2], r[3]};
}

// A coordinate on the 1/32-point grid, halves away from zero.
inline double q(double v) { return std::round(v * 32) / 32; }

}  // namespace vorn::runtime::a11y_facts

namespace vorn::runtime::a11y_facts {

// A scroll viewport's painted offset as the screen shows it: times the node's paint scale, and
// turned with the layer it lies in.
inline std::array<float, 2> painted_shift(const Runtime& rt, size_t i, const types::ScrollState& s) {
  const float scale = i < rt.drawn.scales.size() ? rt.drawn.scales[i] : 1.0f;
  float x = s.painted_offset_x * scale, y = s.painted_offset * scale;
  if (i < rt.paint.inherited.size()) {
    const uint32_t turn = rt.paint.inherited[i].turn;
    if (turn > 0 && turn <= rt.paint.turns.size()) {
      const auto& m = rt.paint.turns[turn - 1].linear;
      const float tx = m[0] * x + m[1] * y, ty = m[2] * x + m[3] * y;
      x = tx;
      y = ty;
    }
  }
  return {x, y};
}

}  // namespace vorn::runtime::a11y_facts
