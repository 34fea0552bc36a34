// The retained node's own operations and the small shared records of the runtime types.
#include <cmath>

#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::types {

Node::Node(const Node&) = default;
Node::~Node() = default;

Node Node::vacated_from(const Node& moved) {
  Node entry;
  entry.hold_place_of(moved);
  return entry;
}

void Node::hold_place_of(const Node& moved) {
  parent = moved.parent;
  id = moved.id;
  slot = moved.slot;
  motion = moved.motion;
  layout_result = moved.layout_result;
  layout_flags = moved.layout_flags;
  vacated = true;
}

void Node::become_vacated() {
  // Left empty by the move: text, input, focus, handlers, cold, hover_anims, text_layout and
  // the visual's cold part. The path and key are moved-from strings, emptied here.
  path.clear();
  key.reset();
  visual = el::visual::Visual{};
  role = "group";
  zoom = 1;
  own_time_scale = 1;
  inert = false;
  instant = false;
  growth_tag = 0;
  select_group = drag_region = pointer_region = width_leads = quiet_mount = 0;
  element_flags = {};
  elided_range.reset();
  vacated = true;
}

bool Node::named(std::string_view query) const {
  if (query == path) return true;  // a full key path never needs the selector walk
  if (!key) return false;
  // Paths hold keys escaped (see key_path.h), so selectors name them escaped too.
  if (!flatten::key_needs_escape(*key)) return flight::selects(query, path, *key);
  std::string escaped;
  flatten::append_key_segment(escaped, *key);
  return flight::selects(query, path, escaped);
}

void Node::clear_run_layout() {
  if (!cold.present() || !cold->run_layout) return;
  cold.deref_mut().run_layout.reset();
}

std::vector<std::string_view> bit_names(uint16_t set, std::span<const std::string_view> names) {
  std::vector<std::string_view> out;
  for (size_t bit = 0; bit < names.size(); ++bit)
    if (set & (1u << bit)) out.push_back(names[bit]);
  return out;
}

std::vector<std::string_view> AnimSource::names(uint16_t set) {
  static constexpr std::string_view kNames[] = {"tracks", "growth",      "scroll", "reveal", "loop",
                                                "scale-settle", "video", "text-flight", "live", "virtual-fill"};
  return bit_names(set, kNames);
}

float ScaleMotion::raster(const ScaleMotion& motion, float s) {
  float r = s;
  if (std::holds_alternative<Stepped>(motion.kind)) {
    // Quarter-octave steps: 1, 2^0.25, 2^0.5, ... (fmax keeps NaN out of the logarithm).
    const float steps = std::round(4.0f * std::log2(std::fmax(s, 0.0001f)));
    r = std::exp2(steps / 4.0f);
  } else if (const auto* pinned = std::get_if<Pinned>(&motion.kind)) {
    r = pinned->scale;
  }
  return r >= 0.0625f && r <= 4.0f ? r : 1.0f;
}

}  // namespace vorn::runtime::types
