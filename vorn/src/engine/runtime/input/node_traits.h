#pragma once
// What the pointer entries ask of a node's parts, in one place. Internal to input/.
#include <array>
#include <cmath>

#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::node_traits {

// Text that can be selected: selectable and not the concealed text of a secure input.
inline bool selectable_text(const types::Node& n) { return n.text && n.text->selectable && !n.text->secure; }
inline bool focusable(const types::Node& n) { return n.focus && n.focus->focusable; }
inline bool has_drag(const types::Node& n) { return n.handlers.present() && bool(n.handlers->drag); }
inline bool has_drag_out(const types::Node& n) { return n.handlers.present() && bool(n.handlers->drag_out); }
// A press handler: press, double press, hover, drag or a drag-out source.
inline bool pressable(const types::Node& n) {
  if (!n.handlers.present()) return false;
  const auto& h = *n.handlers;
  return h.press || h.double_press || h.hover || h.drag || h.drag_out;
}
// Both coordinates finite: a point that is not is dropped at every entry.
inline bool finite(std::array<float, 2> p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace vorn::runtime::node_traits
